// A DLL around the base layer that uses its services as early and as late as a module can. It is linked ahead of them,
// so by the linker's order alone they would not exist at either time.
#include <cstdlib>
#include <string>

#include "base/check.h"
#include "base/performance_logger.h"
#include "base/performance_scopes.h"
#include "base/sync.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"Probe";

struct Probe {
  Probe() {
    const std::wstring folder = _wgetenv(L"ZEV_PROBE_FOLDER");
    ZEVTraceSetPath((folder + L"\\trace.txt").c_str());
    ZEVTraceEnableWriter(L"File", true);
    ZEVPerformanceMonitorLogger::Get()->SetName(folder.c_str());
    ZEVPerformanceMonitorLogger::Get()->Start();
    ZEVPerformanceMonitor::Get()->SetEnabled(true);
    ZEVPerformanceMonitor::Get()->CreateCounter("probe", pCounter.Receive());
    pCounter->AddSampleByName("load", 1);
    ZEV_TRACE(ZEV_TRACE_INFO, L"first");
  }

  ~Probe() {
    const ZEVPerformanceEventScope event("unload", nullptr);
    const ZEVLock lock(&section);
    ZEV_TRACE(ZEV_TRACE_INFO, lock.IsLocked() ? L"last, with the lock" : L"last, without the lock");
  }

  ZEVCriticalSection section;
  ZEVPerformanceCounterPtr pCounter;
} g_probe;

}  // namespace

extern "C" __declspec(dllexport) void TakeLockForGood() { g_probe.section.Lock(); }

extern "C" __declspec(dllexport) ZEV_RESULT ThrowAndCatch() try {
  const std::string tooLong(std::string::npos, ' ');
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
