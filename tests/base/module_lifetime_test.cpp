/*
 * Loads a probe DLL whose static object uses tracing, logging and counters while it is built and
 * destroyed, then checks what it left in files, on the heap and in the thread slots. The probe
 * finds its folder through an environment variable, and its output is complete only after the
 * module has unloaded or the child process has ended.
 */
#include <windows.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "base/library.h"
#include "base/sync.h"
#include "spies.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/process_counts.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::Field;
using testing::IsSupersetOf;

Library LoadProbe() {
  // Must be set before the load, because the probe reads it while its statics are built.
  _wputenv_s(L"ZEV_PROBE_FOLDER", ScratchFolder().c_str());
  return Library(L"base_probe.dll");
}

void ExpectProbeTraced(const std::string& lastWords) {
  EXPECT_THAT(ReadTraceFile(ScratchFolder() / "trace.txt"),
              IsSupersetOf({Field(&TraceLine::message, std::string("first")), Field(&TraceLine::message, lastWords),
                            Field(&TraceLine::message, std::string("------ Performance results for probe:"))}));
}

TEST(ModuleLifetime, ServicesOutliveOtherStaticsAndCloseTheirFilesAtUnload) {
  DebugOutputSpy debugOutput;
  {
    // The probe unloads at the end of this block, so everything below looks at what is left after
    // its destructors.
    const Library probe = LoadProbe();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe.GetProc<void()>("NoSuchExport"), nullptr);
    EXPECT_EQ(probe.GetProc<ZEV_RESULT()>("ThrowAndCatch")(), ZEV_OUT_OF_MEMORY);
  }
  ExpectProbeTraced("last, with the lock");
  EXPECT_THAT(debugOutput.Take(), testing::EndsWith("Events 'probe':\nbegin\n    unloads=1\nend\n\n"));
  EXPECT_THAT(ReadText(ScratchFolder() / "perf_events.csv"), testing::HasSubstr(",unload,"));
  // Deleting the file would fail if the unloaded module had left it open without sharing deletion.
  EXPECT_TRUE(DeleteFileW((ScratchFolder() / "trace.txt").c_str()));
  EXPECT_TRUE(DeleteFileW((ScratchFolder() / "perf_events.csv").c_str()));
}

TEST(ModuleLifetime, LoadingAndUnloadingLeavesNothingBehind) {
  // The 32-bit unwinder has a mutex that it never destroys.
  constexpr int64_t kBytesBeyondOurReach = sizeof(void*) == 4 ? 20 : 0;
  // The first round pays for whatever is set up once per process, so that the figures taken next
  // are a fair baseline. The temporary unloads the probe at once.
  ASSERT_TRUE(LoadProbe());
  const int64_t bytes = HeapUse::OfRunTime().bytes;
  const DWORD slot = FirstFreeTlsSlot();
  ASSERT_TRUE(LoadProbe());
  EXPECT_LE(HeapUse::OfRunTime().bytes, bytes + kBytesBeyondOurReach);
  EXPECT_EQ(FirstFreeTlsSlot(), slot);
}

TEST(ModuleLifetime, LocalStaticIsBuiltOnceWhileOtherThreadsWait) {
  const Library probe = LoadProbe();
  ASSERT_TRUE(probe);
  const auto buildLocalStatic = probe.GetProc<int(int (*)())>("BuildLocalStatic");
  // Static, so that the lambda can use the events without a capture and still convert to a plain
  // function pointer.
  static ZEVEvent begun;
  static ZEVEvent mayEnd;

  auto first = std::async(std::launch::async, buildLocalStatic, [] {
    begun.SetEvent();
    mayEnd.Lock();
    return 1;
  });
  // The first thread is now inside the initializer, so the second is certain to find it
  // unfinished.
  begun.Lock();
  auto second = std::async(std::launch::async, buildLocalStatic, [] { return 2; });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  mayEnd.SetEvent();
  EXPECT_EQ(first.get(), 1);
  // The second thread gets the value of the first; its own function, which returns 2, is not run.
  EXPECT_EQ(second.get(), 1);
}

TEST(ModuleLifetime, ProcessExitDoesNotWaitForTheLockOfAKilledThread) {
  RunInChildProcess([] {
    Library probe = LoadProbe();
    ZEVEvent taken;
    std::thread([&taken, take = probe.GetProc<void()>("TakeLockForGood")] {
      take();
      // Signalled only once the lock is held, and the thread then sleeps with it until the process
      // ends.
      taken.SetEvent();
      Sleep(INFINITE);
    }).detach();
    taken.Lock();
    // Keeps the probe loaded, so that its destructor runs at process exit, when the sleeping
    // thread is gone but its lock is still taken.
    probe.Detach();
  });
  ExpectProbeTraced("last, without the lock");
}

}  // namespace
}  // namespace zev::test
