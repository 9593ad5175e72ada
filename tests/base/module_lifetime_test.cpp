#include <windows.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <thread>

#include "base/library.h"
#include "base/sync.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::Field;
using testing::IsSupersetOf;

Library LoadProbe() {
  _wputenv_s(L"ZEV_PROBE_FOLDER", ScratchFolder().c_str());
  return Library(L"base_probe.dll");
}

void ExpectProbeTraced(const std::string& lastWords) {
  EXPECT_THAT(ReadTraceFile(ScratchFolder() / "trace.txt"),
              IsSupersetOf({Field(&TraceLine::message, std::string("first")), Field(&TraceLine::message, lastWords),
                            Field(&TraceLine::message, std::string("------ Performance results for probe:"))}));
}

size_t RunTimeHeapBytes() {
  const auto heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  size_t bytes = 0;
  for (PROCESS_HEAP_ENTRY entry = {}; HeapWalk(heap, &entry);) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
  }
  return bytes;
}

TEST(ModuleLifetime, ServicesOutliveOtherStaticsAndCloseTheirFilesAtUnload) {
  {
    const Library probe = LoadProbe();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe.GetProc<void()>("NoSuchExport"), nullptr);
  }
  ExpectProbeTraced("last, with the lock");
  EXPECT_THAT(ReadText(ScratchFolder() / "perf_events.csv"), testing::HasSubstr(",unload,"));
  EXPECT_TRUE(DeleteFileW((ScratchFolder() / "trace.txt").c_str()));
  EXPECT_TRUE(DeleteFileW((ScratchFolder() / "perf_events.csv").c_str()));
}

TEST(ModuleLifetime, LoadingAndUnloadingLeavesNoMemoryBehind) {
  ASSERT_TRUE(LoadProbe());
  const size_t before = RunTimeHeapBytes();
  for (int i = 0; i < 3; ++i) LoadProbe();
  EXPECT_EQ(RunTimeHeapBytes(), before);
}

TEST(ModuleLifetime, ProcessExitDoesNotWaitForTheLockOfAKilledThread) {
  RunInChildProcess([] {
    Library probe = LoadProbe();
    ZEVEvent taken;
    std::thread([&taken, take = probe.GetProc<void()>("TakeLockForGood")] {
      take();
      taken.SetEvent();
      Sleep(INFINITE);
    }).detach();
    taken.Lock();
    probe.Detach();
  });
  ExpectProbeTraced("last, without the lock");
}

}  // namespace
}  // namespace zev::test
