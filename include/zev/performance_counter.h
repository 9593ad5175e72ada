// Named timing statistics, and the monitor that creates and reports them. Samples are nanoseconds. Any thread, except
// that an unlocked counter, and any counter's names, belong to their owner.
#pragma once

#include <cstdint>

#include "zev/interface.h"

namespace zev {

// Holds up to 128 statistics. An id that names none is ignored, and reads as 0 or as an empty name.
class ZEVPerformanceCounter : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xEA3A0524, 0x3C47, 0x4777, {0x86, 0x09, 0x42, 0xDC, 0xD2, 0xDE, 0x02, 0xE3}};

  // Reports the results, then forgets every statistic. The last Release does the same.
  virtual void ZEV_CALL Reset() = 0;
  virtual const char* ZEV_CALL GetName() = 0;
  virtual void ZEV_CALL SetName(const char* name) = 0;

  // Adds the statistic when it is new; -1 when there is no room for it.
  virtual void ZEV_CALL GetCounterID(const char* name, int32_t* pId) = 0;
  virtual int32_t ZEV_CALL GetCounterCount() = 0;
  virtual const char* ZEV_CALL GetCounterName(uint32_t id) = 0;
  virtual uint64_t ZEV_CALL GetFrameTime(uint32_t id) = 0;
  virtual uint64_t ZEV_CALL GetTotalTime(uint32_t id) = 0;
  virtual uint64_t ZEV_CALL GetFrameCalls(uint32_t id) = 0;
  virtual uint64_t ZEV_CALL GetTotalCalls(uint32_t id) = 0;
  virtual uint64_t ZEV_CALL GetMinTime(uint32_t id) = 0;
  virtual uint64_t ZEV_CALL GetMaxTime(uint32_t id) = 0;
  virtual void ZEV_CALL AddSample(uint32_t id, uint64_t value) = 0;
  virtual void ZEV_CALL AddSampleByName(const char* name, uint64_t value) = 0;

  // Both are -1 before the first frame; the count is the index of the current one.
  virtual int64_t ZEV_CALL GetFrameStamp() = 0;
  virtual int64_t ZEV_CALL GetFrameCount() = 0;
  virtual void ZEV_CALL StartFrame(int64_t stamp) = 0;

  // Reports the frame, then clears the per-frame figures.
  virtual void ZEV_CALL EndFrame() = 0;
};
using ZEVPerformanceCounterPtr = ZEVInterfacePtr_T<ZEVPerformanceCounter>;

// Called with the counter's lock and the monitor's lock held.
class ZEVPerformanceCallback {
 public:
  virtual void ZEV_CALL OnFrame(ZEVPerformanceCounter* pCounter) = 0;
  virtual void ZEV_CALL OnResults(ZEVPerformanceCounter* pCounter) = 0;
  virtual ~ZEVPerformanceCallback() = default;
};

// Starts disabled, with one callback that prints results to the trace.
class ZEVPerformanceMonitor {
 public:
  static ZEVPerformanceMonitor* Get() noexcept;

  virtual void ZEV_CALL AddCallback(ZEVPerformanceCallback* pCallback) = 0;
  virtual void ZEV_CALL RemoveCallback(ZEVPerformanceCallback* pCallback) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateCounter(const char* name, ZEVPerformanceCounter** ppCounter) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateCounterUnlocked(const char* name, ZEVPerformanceCounter** ppCounter) = 0;
  virtual void ZEV_CALL SetEnabled(bool enabled) = 0;
  virtual bool ZEV_CALL IsEnabled() = 0;
  virtual void ZEV_CALL SetFrameReports(bool enabled) = 0;
  virtual bool ZEV_CALL GetFrameReports() = 0;
  virtual ~ZEVPerformanceMonitor() = default;
};

}  // namespace zev
