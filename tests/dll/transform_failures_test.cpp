// The transform while memory or the driver fails, from its creation to its drain.
#include "dll/failing_heap.h"
#include "mft/transform_test.h"
#include "support/process_counts.h"

namespace zev::test {
namespace {

using emulator::kForever;

class TransformFailures : public TransformTest {
 protected:
  // A block left behind by a single step is enough to fail this.
  void Sweep(Api api, const std::function<void(int)>& arm, const std::function<bool()>& disarm) {
    SCOPED_TRACE(static_cast<int>(api));
    // Some things are built at their first use and stay: the 32-bit unwinder's index at the first throw, for one.
    arm(1);
    client.Create();
    disarm();
    Start(api);
    Feed({0});
    EXPECT_THAT(DrainedNumbers(), ElementsAre(0));
    const int64_t blocks = BlocksAtRest();
    EXPECT_GT(FailEachInTurn(api, arm, disarm), 20);

    // Media Foundation's work queue may still be letting go of the last frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BlocksAtRest() > blocks && std::chrono::steady_clock::now() < deadline) Sleep(1);
    EXPECT_LE(BlocksAtRest(), blocks);
  }

 private:
  int64_t BlocksAtRest() {
    client = {};
    pipeline = Pipeline(Api::Own);
    EXPECT_TRUE(emulator::WaitForNoLiveObjects(std::chrono::seconds(5)));
    EXPECT_THAT(emulator::TakeMisuse(), IsEmpty());
    emulator::Reset();
    emulator::FreeDeadObjects();
    return HeapUse::OfRunTime().blocks;
  }
};

TEST_F(TransformFailures, EachFailingAllocationCostsAnErrorOrAFrameAndNothingElse) {
  const FailingHeap heap;
  Sweep(
      Api::D3D11, [](int nth) { FailingHeap::Arm(nth, 1); }, FailingHeap::Disarm);
}

TEST_F(TransformFailures, MemoryMayRunOutForGoodAtAnyPoint) {
  const FailingHeap heap;
  Sweep(
      Api::D3D9Ex, [](int nth) { FailingHeap::Arm(nth, kForever); }, FailingHeap::Disarm);
}

TEST_F(TransformFailures, TheDriverMayStopWorkingForGoodAtAnyCall) {
  int failures = 0;
  const auto arm = [&](int nth) {
    failures = emulator::FailedCallCount();
    emulator::FailCall(emulator::kAnyCall, DXGI_ERROR_DEVICE_REMOVED, nth, kForever);
  };
  const auto disarm = [&] {
    emulator::StopFailing();
    return emulator::FailedCallCount() != failures;
  };
  for (const Api api : {Api::D3D11, Api::D3D9Ex, Api::Own}) Sweep(api, arm, disarm);
}

}  // namespace
}  // namespace zev::test
