/*
 * Exercises a device's command queue: sync points, lifetimes, and the reporting of GPU times to
 * counters and a log. A QueueGate holds back queued commands until it is opened, with success or
 * with an error code, and FailCall makes named driver calls fail. With these a case puts the queue
 * into a chosen state, then polls or waits on a sync point and checks that it neither ends early
 * nor hangs. GPU times arrive in the background, so a case waits for a sample or for the last
 * event to go, or lets the device be destroyed, before it judges them.
 */
#include <regex>
#include <sstream>
#include <thread>

#include "base/performance_logger.h"
#include "devices/device_impl.h"
#include "devices/opencl/compute_test.h"

namespace zev::test {
namespace {

using ComputeQueue = ComputeTest;

// Flushes as well, so the marker is on its way to the driver when this returns. ZEV_OK is expected
// even while every driver call is made to fail.
ZEVDeviceComputeSyncPointPtr PutSyncPoint(const Compute& compute) {
  ZEVDeviceComputeSyncPointPtr syncPoint;
  EXPECT_EQ(ZEV_OK, compute.device->PutSyncPoint(syncPoint.Receive()));
  compute.device->FlushQueue();
  return syncPoint;
}

// The watchdog ends a case in which this never comes true.
void WaitUntil(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::yield();
}

ZEVContextExPtr MakeProfilingContext() {
  ZEVContextExPtr context = MakeContext();
  context->SetReservedFlag(true);
  return context;
}

ZEVPerformanceCounterPtr GpuCounterOf(const Compute& compute) {
  return dynamic_cast<ZEVDeviceImpl&>(*compute.device.Get()).GetCounterGPU();
}

// Looks the name up on each call, so a poll can begin before the first sample of that name exists,
// when the total is 0.
uint64_t SamplesOf(ZEVPerformanceCounter* pCounter, const char* name) {
  int32_t id = 0;
  pCounter->GetCounterID(name, &id);
  return pCounter->GetTotalCalls(id);
}

TEST_F(ComputeQueue, ASyncPointWaitsForTheQueueWhateverFails) {
  const Compute compute;
  const ZEVBufferPtr buffer = compute.Buffer({7});
  // The name nothing matches no driver call and gives the pass without failures.
  for (const char* failing : {"nothing", "clEnqueueFillBuffer", "clGetEventInfo", "clWaitForEvents"}) {
    SCOPED_TRACE(failing);
    uint8_t host = 0;
    QueueGate gate(compute.device);
    ASSERT_EQ(ZEV_OK, compute.device->CopyBufferToHost(&host, buffer->GetNative(), 0, 1, false));
    // Set only after the copy is queued, so the failures hit the sync points and not the copy.
    emulator::FailCall(failing, CL_OUT_OF_RESOURCES, 1, emulator::kForever);
    const ZEVDeviceComputeSyncPointPtr polled = PutSyncPoint(compute);
    const ZEVDeviceComputeSyncPointPtr awaited = PutSyncPoint(compute);
    EXPECT_FALSE(polled->IsCompleted());

    // The gate opens only once Wait is inside the driver.
    const auto waits = [] { return emulator::CallCount("clWaitForEvents") + emulator::CallCount("clFinish"); };
    // The count is captured on this thread before Wait is called, so the moment it enters the
    // driver cannot be missed. Both calls are summed because Wait may end up in either, as when
    // clWaitForEvents keeps failing.
    const std::jthread opener([&, before = waits()] {
      WaitUntil([&] { return waits() != before; });
      gate.Open();
    });
    awaited->Wait();
    // The copy was queued ahead of the sync points, so a Wait that returned too early would leave
    // 0 here.
    EXPECT_EQ(7, host);
    EXPECT_TRUE(awaited->IsCompleted());

    emulator::StopFailing();
    WaitUntil([&] { return polled->IsCompleted(); });
    polled->Wait();
  }
}

// Only a queue that answers nothing for a while is waited for: failures with answers between them are passing.
TEST_F(ComputeQueue, ASyncPointWhoseQueriesFailNowAndThenNeverWaitsInAPoll) {
  const Compute compute;
  const QueueGate gate(compute.device);
  const ZEVDeviceComputeSyncPointPtr syncPoint = PutSyncPoint(compute);
  const auto waits = [] { return emulator::CallCount("clWaitForEvents") + emulator::CallCount("clFinish"); };
  const int waitsBefore = waits();
  // A wait would block behind the gate, so it is made to fail at once, which ends the sync point.
  emulator::FailCall("clWaitForEvents", CL_OUT_OF_RESOURCES, 1, emulator::kForever);
  emulator::FailCall("clFinish", CL_OUT_OF_RESOURCES, 1, emulator::kForever);
  for (int poll = 0; poll < 100; ++poll) {
    // Polls 0, 2 and so on to 98 meet a failure, and the odd ones between them get an answer. The
    // gate stays shut, so a poll that returned true would have given up on the queue.
    if (poll % 2 == 0) emulator::FailCall("clGetEventInfo", CL_OUT_OF_RESOURCES);
    ASSERT_FALSE(syncPoint->IsCompleted()) << "poll " << poll;
  }
  EXPECT_EQ(waitsBefore, waits());
  emulator::StopFailing();
}

TEST_F(ComputeQueue, ASyncPointOnAQueueThatRefusesEverythingEndsAsOneWithoutMarker) {
  const Compute compute;
  // Index 0 is used for waiting and index 1 for polling. This pair is put while the driver still
  // works, the unmarked pair when it refuses every call.
  const ZEVDeviceComputeSyncPointPtr marked[] = {PutSyncPoint(compute), PutSyncPoint(compute)};
  emulator::FailCall(emulator::kAnyCall, CL_OUT_OF_RESOURCES, 1, emulator::kForever);
  const ZEVDeviceComputeSyncPointPtr unmarked[] = {PutSyncPoint(compute), PutSyncPoint(compute)};
  for (const auto& syncPoints : {marked, unmarked}) {
    syncPoints[0]->Wait();
    EXPECT_TRUE(syncPoints[0]->IsCompleted());

    constexpr int kManyPolls = 1000;  // far more than a poller waits for a queue that answers nothing
    // Should the sync point never complete, polls reaches 1000 and the comparison fails, instead
    // of the case hanging.
    int polls = 0;
    while (!syncPoints[1]->IsCompleted() && polls < kManyPolls) ++polls;
    EXPECT_LT(polls, kManyPolls);
  }
  emulator::StopFailing();
}

TEST_F(ComputeQueue, ASyncPointThatNobodyFlushedCompletesWhenPolled) {
  const Compute compute;
  ZEVDeviceComputeSyncPointPtr syncPoint;
  // Called directly because the helper PutSyncPoint would flush; here polling alone has to get the
  // queue started.
  ASSERT_EQ(ZEV_OK, compute.device->PutSyncPoint(syncPoint.Receive()));
  WaitUntil([&] { return syncPoint->IsCompleted(); });  // a driver need not start what was never flushed
}

TEST_F(ComputeQueue, AbortedCommandsHangNeitherPollersNorTheDestructor) {
  // Held outside the block because the samples are read after the device's destructor has dealt
  // with the copy, which the case itself does not flush.
  ZEVPerformanceCounterPtr counter;
  {
    const Compute compute(ZEV_MEMORY_OPENCL, MakeProfilingContext());
    counter = GpuCounterOf(compute);
    const ZEVBufferPtr buffer = compute.Buffer({1, 2});
    // Not zero, because a zero fill runs as a kernel and would not be counted as cl.FillBuffer.
    const uint8_t pattern = 5;
    QueueGate gate(compute.device);
    ASSERT_EQ(ZEV_OK, compute.device->FillBuffer(buffer->GetNative(), 0, 1, &pattern, 1));
    const ZEVDeviceComputeSyncPointPtr syncPoint = PutSyncPoint(compute);
    gate.Open(CL_OUT_OF_RESOURCES);
    WaitUntil([&] { return syncPoint->IsCompleted(); });
    ASSERT_EQ(ZEV_OK, compute.device->CopyBuffer(buffer->GetNative(), 0, buffer->GetNative(), 1, 1));
  }
  // The aborted fill leaves no sample, while the copy queued after the abort is counted as usual.
  EXPECT_EQ(0u, SamplesOf(counter, "cl.FillBuffer"));
  EXPECT_EQ(1u, SamplesOf(counter, "cl.CopyBuffer"));
}

TEST_F(ComputeQueue, SyncPointsAndKernelsOutliveTheContext) {
  ZEVDeviceComputeSyncPointPtr syncPoint;
  ZEVKernelComputePtr kernel;
  {
    const Compute first;
    const Compute second;
    syncPoint = PutSyncPoint(first);
    ASSERT_EQ(ZEV_OK, second.device->GetKernel(RegisterSource(AddSource(3)), kernel.Receive()));
  }
  // One queue is kept by the sync point and the other by the kernel, although both Compute objects
  // are gone.
  EXPECT_EQ(2, emulator::LiveObjectCount("cl_command_queue"));
  syncPoint->Wait();
  EXPECT_EQ(ZEV_OK, kernel->SetArgInt32(2, 1));
}

TEST_F(ComputeQueue, EitherOfTheContextsFlagsHasTheGpuTimesCounted) {
  const struct {
    bool performanceMonitoring;
    bool reservedFlag;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& [performanceMonitoring, reservedFlag] : cases) {
    SCOPED_TRACE(testing::Message() << performanceMonitoring << reservedFlag);
    const ZEVContextExPtr context = MakeContext();
    context->SetPerformanceMonitoring(performanceMonitoring);
    context->SetReservedFlag(reservedFlag);
    const Compute compute(ZEV_MEMORY_OPENCL, context);
    const bool profiled = performanceMonitoring || reservedFlag;

    cl_command_queue_properties properties = 0;
    ASSERT_EQ(CL_SUCCESS, GetInfo(compute.CL().clGetCommandQueueInfo, compute.device->GetNativeCommandQueue(),
                                  CL_QUEUE_PROPERTIES, &properties));
    EXPECT_EQ(profiled, (properties & CL_QUEUE_PROFILING_ENABLE) != 0);
    ZEVPerformanceCounter* pCounter = GpuCounterOf(compute);
    // With neither flag set there is no counter at all, so the rest applies to profiled devices
    // only.
    ASSERT_EQ(profiled, pCounter != nullptr);
    if (!profiled) continue;

    const ZEVBufferPtr buffer = compute.Buffer({1, 2});
    const uint8_t pattern = 5;
    ASSERT_EQ(ZEV_OK, compute.device->FillBuffer(buffer->GetNative(), 0, 2, &pattern, 1));
    compute.device->FlushQueue();
    WaitUntil([&] { return SamplesOf(pCounter, "cl.FillBuffer") == 1; });
  }
}

TEST_F(ComputeQueue, FlushAndFinishNeverFail) {
  const Compute compute;
  emulator::FailCall(emulator::kAnyCall, E_FAIL, 1, emulator::kForever);
  EXPECT_EQ(ZEV_OK, compute.device->FlushQueue());
  EXPECT_EQ(ZEV_OK, compute.device->FinishQueue());
  emulator::StopFailing();
}

TEST_F(ComputeQueue, EachProfiledCommandIsLoggedOnce) {
  ZEVPerformanceMonitorLogger* pLogger = ZEVPerformanceMonitorLogger::Get();
  pLogger->SetName(ScratchFolder().c_str());
  // Logging runs from before the device is made until after it is destroyed, so what its
  // destructor reports is included.
  pLogger->Start();
  {
    const Compute compute;
    const ZEVSurfaceExPtr src = compute.Surface(ZEV_SURFACE_NV12, 16, 8);
    const ZEVSurfaceExPtr dst = compute.Surface(ZEV_SURFACE_NV12, 16, 8);
    // The two planes of NV12 account for the two cl.CopyImage lines expected below; a width and
    // height of 0 still copy.
    EXPECT_EQ(ZEV_OK, src->CopySurfaceRegion(dst, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(3, compute.StepOf(RegisterSource(AddSource(3))));
    WaitUntil([] { return emulator::LiveObjectCount("cl_event") == 0; });  // the thread reports what was flushed

    // These are left to the device's destructor, but for the one that fails.
    const ZEVBufferPtr buffer = compute.Buffer({1, 2});
    EXPECT_EQ(ZEV_OK, compute.device->ZeroBuffer(buffer->GetNative(), 0, 1));
    EXPECT_EQ(ZEV_OK, compute.device->CopyBuffer(buffer->GetNative(), 0, buffer->GetNative(), 1, 1));
    // Offset 5 lies outside the two bytes, so this copy fails and must add no line to the log.
    EXPECT_EQ(ZEV_OPENCL_FAILED, compute.device->CopyBuffer(buffer->GetNative(), 0, buffer->GetNative(), 5, 1));
  }
  pLogger->Stop();

  // parent, thread, kind, name, host start, host end, object, GPU start, GPU end
  const std::regex gpuLine("[^,]*,[^,]*,gpu,OPENCL\\.([^,]*),([^,]*),[^,]*,OPENCL,([^,]*),([^,]*)\\s*");
  std::vector<std::string> names;
  std::istringstream log(ReadText(ScratchFolder() / "perf_events.csv"));
  for (std::string line; std::getline(log, line);) {
    std::smatch fields;
    if (!std::regex_match(line, fields, gpuLine)) continue;
    names.push_back(fields[1]);
    EXPECT_LE(std::stod(fields[3]), std::stod(fields[4])) << line;
    // Host start and GPU start may be at most 60 apart, which needs device times converted to the
    // clock of the host times.
    EXPECT_NEAR(std::stod(fields[2]), std::stod(fields[3]), 60) << "not on the framework's clock: " << line;
  }
  EXPECT_EQ((std::vector<std::string>{"cl.CopyImage", "cl.CopyImage", "Adding", "Adding", "ZeroBufferUChar",
                                      "cl.CopyBuffer"}),
            names);
}

TEST_F(ComputeQueue, CommandsWithoutTimesAreDroppedByTheProfiler) {
  const Compute compute(ZEV_MEMORY_OPENCL, MakeProfilingContext());
  const ZEVBufferPtr buffer = compute.Buffer({1, 2});
  emulator::FailCall("clGetEventProfilingInfo", CL_PROFILING_INFO_NOT_AVAILABLE, 1, emulator::kForever);
  ASSERT_EQ(ZEV_OK, compute.device->ZeroBuffer(buffer->GetNative(), 0, 1));
  compute.device->FlushQueue();
  // Once no event is left, the profiler is done with the command, so a count of 0 is final and not
  // merely early.
  WaitUntil([] { return emulator::LiveObjectCount("cl_event") == 0; });
  EXPECT_EQ(0u, SamplesOf(GpuCounterOf(compute), "ZeroBufferUChar"));
}

}  // namespace
}  // namespace zev::test
