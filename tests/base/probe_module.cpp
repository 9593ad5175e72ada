// A DLL around the base layer that uses its services as early and as late as a module can. It is linked ahead of them,
// so by the linker's order alone they would not exist at either time.
#include <cstdlib>
#include <string>

#include "base/check.h"
#include "base/events_counter.h"
#include "base/performance_logger.h"
#include "base/performance_scopes.h"
#include "base/sync.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"Probe";

// Built on first use, which takes the run-time's guard for local statics.
const std::wstring& Folder() {
  static const std::wstring folder = _wgetenv(L"ZEV_PROBE_FOLDER");
  return folder;
}

struct Probe {
  Probe() {
    ZEVTraceSetPath((Folder() + L"\\trace.txt").c_str());
    ZEVTraceEnableWriter(L"File", true);
    ZEVPerformanceMonitorLogger::Get()->SetName(Folder().c_str());
    ZEVPerformanceMonitorLogger::Get()->Start();
    ZEVPerformanceMonitor::Get()->SetEnabled(true);
    ZEVPerformanceMonitor::Get()->CreateCounter("probe", pCounter.Receive());
    pCounter->AddSampleByName("load", 1);
    ZEV_TRACE(ZEV_TRACE_INFO, L"first");
  }

  ~Probe() {
    const ZEVPerformanceEventScope event("unload", nullptr);
    ZEVEventsCounter::Get()->Add(L"probe", L"unloads");
    const ZEVLock lock(&section);
    ZEV_TRACE(ZEV_TRACE_INFO, lock.IsLocked() ? L"last, with the lock" : L"last, without the lock");
  }

  ZEVCriticalSection section;
  ZEVPerformanceCounterPtr pCounter;
} g_probe;

}  // namespace

extern "C" __declspec(dllexport) void TakeLockForGood() { g_probe.section.Lock(); }

extern "C" __declspec(dllexport) int BuildLocalStatic(int (*build)()) {
  static const int value = build();
  return value;
}

extern "C" __declspec(dllexport) ZEV_RESULT ThrowAndCatch() try {
  const std::string tooLong(std::string::npos, ' ');
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
