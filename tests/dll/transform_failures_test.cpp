// The transform while memory or the driver fails, from its creation to its drain.
#include <optional>
#include <tuple>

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

// The DLL has all the memory that it wants here, and Media Foundation runs out while the transform is being made.
TEST_F(TransformFailures, ATransformThatMediaFoundationCannotBuildIsNeverHandedOut) {
  const Library mediaFoundation(L"mfplat.dll");
  const FailingMalloc heap(mediaFoundation.Get(), FailingMalloc::Functions::All);
  const auto create = [](int nth) {
    ComPtr<IMFTransform> transform;
    FailingMalloc::Arm(nth, 1);
    const HRESULT hr = CoCreateInstance(kTransformClassId, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform));
    return std::tuple(hr, transform, FailingMalloc::Disarm());
  };
  // A transform that is handed out has all its attributes, and works.
  UINT32 attributeCount = 0;
  const auto play = [&](IMFTransform* transform) {
    ASSERT_EQ(client.Adopt(transform), S_OK);
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(client->GetAttributes(&attributes), S_OK);
    ASSERT_EQ(attributes->GetCount(&attributeCount), S_OK);
    ASSERT_EQ(client.SetTypes(), S_OK);
    ASSERT_EQ(client.Start(), S_OK);
    Feed({0});
    EXPECT_THAT(DrainedNumbers(), ElementsAre(0));
    client = {};
  };
  // The factory's count is that of all the module's objects.
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kTransformClassId, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
  struct Holdings {
    ULONG moduleObjects;
    int64_t blocks;
    int handles;
  };
  const auto holdings = [&factory] {
    emulator::FreeDeadObjects();
    const ULONG moduleObjects = factory.Get()->AddRef() - 1;
    factory.Get()->Release();
    return Holdings{moduleObjects, HeapUse::OfProcess().blocks, ProcessCounts::Now().handles};
  };
  play(std::get<1>(create(INT32_MAX)).Get());
  const UINT32 allAttributes = attributeCount;
  EXPECT_TRUE(emulator::WaitForNoLiveObjects(std::chrono::seconds(5)));

  // Wine's pool threads may come with the first refusal and stay; nothing may come with the later ones.
  std::optional<Holdings> first;
  for (int nth = 1; !HasFailure(); ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth);
    const auto [hr, transform, reached] = create(nth);
    if (FAILED(hr)) {
      EXPECT_EQ(transform, nullptr);
      const Holdings now = holdings();
      if (!first) first = now;
      EXPECT_EQ(now.moduleObjects, first->moduleObjects);
      EXPECT_LE(now.blocks, first->blocks);
      EXPECT_LE(now.handles, first->handles);
      continue;
    }
    play(transform.Get());
    EXPECT_EQ(attributeCount, allAttributes);
    if (!reached) break;
  }
  EXPECT_TRUE(first.has_value()) << "no allocation failed";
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
