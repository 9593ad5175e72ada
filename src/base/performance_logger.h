// The log of timed CPU and GPU events, "perf_events.csv", which shows all threads on one time line. Any thread.
#pragma once

#include <cstdint>

#include "zev/types.h"

namespace zev {

enum ZEV_PERFORMANCE_EVENT_KIND : int32_t {
  ZEV_PERFORMANCE_EVENT_CPU = 0,
  ZEV_PERFORMANCE_EVENT_GPU = 1,
  ZEV_PERFORMANCE_EVENT_OWN = 2,  // the span of a ZEVPerformanceParentScope
};

class ZEVPerformanceMonitorLogger {
 public:
  static ZEVPerformanceMonitorLogger* Get() noexcept;

  // The output folder. While it is empty, the executable's path with ".perfmon" is used.
  virtual void ZEV_CALL SetName(const wchar_t* pFolder) = 0;
  virtual const wchar_t* ZEV_CALL GetName() = 0;

  virtual bool ZEV_CALL IsStarted() = 0;

  // Times are those of the framework clock. The GPU times count for GPU events only; the object name may be null.
  virtual void ZEV_CALL LogEvent(int32_t kind, const char* pName, int64_t parentEventId, uint32_t threadId,
                                 int64_t start, int64_t end, const char* pObjectName, int64_t gpuStart,
                                 int64_t gpuEnd) = 0;

  // Both forget all that is known about threads.
  virtual void ZEV_CALL Start() = 0;
  virtual void ZEV_CALL Stop() = 0;

  // These concern the calling thread. Those that change a number answer its previous value.
  virtual void ZEV_CALL SetThreadName(const char* pName) = 0;
  virtual int64_t ZEV_CALL SetThreadParent(int64_t id) = 0;
  virtual int64_t ZEV_CALL GetThreadParent() = 0;
  virtual int32_t ZEV_CALL EnterScope() = 0;
  virtual int32_t ZEV_CALL LeaveScope() = 0;

  virtual ~ZEVPerformanceMonitorLogger() = default;
};

}  // namespace zev
