// Reports the GPU times of a compute device's commands to the event log and the device's GPU counter. Commands are
// recorded on any thread; waiting for them and reporting happen on the profiler's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <optional>

#include "base/sync.h"
#include "base/thread.h"
#include "devices/opencl/cl_support.h"
#include "zev/performance_counter.h"

namespace zev {

struct ProfileRecord {
  const CLFunctionTable* pCL = nullptr;
  CLOwned<cl_event> event;
  char name[260] = {};
  int64_t threadParent = -1;
  uint32_t threadId = 0;
  int64_t hostStart = 0;
  int64_t submitTime = 0;
};

class ProfileDumpThread final : private ZEVThread {
 public:
  // Profiles only if somebody listens now: the event log is started, or there is a counter. Both arguments must
  // outlive the profiler.
  ProfileDumpThread(const char* deviceName, ZEVPerformanceCounter* pCounter);

  // Reports every recorded command that has finished by now, and forgets the others.
  ~ProfileDumpThread() override;

  bool IsEnabled() const { return m_enabled; }

  // Measures how far the GPU's clock is ahead of the framework's, by filling `scratch` and waiting for that.
  void CalibrateClock(const CLFunctionTable& cl, cl_command_queue queue, cl_mem scratch, size_t scratchSize);

  void AppendProfileRecord(ProfileRecord&& record) noexcept;

  // Hands the recorded commands to the thread. Called once they are flushed: before that they may never start.
  void DumpEvents();

 private:
  void Run() override;
  void ReportFinished(std::list<ProfileRecord>& records);
  ZEV_RESULT GetEventTimes(const ProfileRecord& record, int64_t* pGpuStart, int64_t* pGpuEnd) const;

  const char* const m_deviceName;
  ZEVPerformanceCounter* const m_pCounter;
  const bool m_enabled;
  std::atomic<int64_t> m_clockOffset = 0;

  ZEVCriticalSection m_lock;
  std::list<ProfileRecord> m_pending;  // under m_lock: not flushed yet
  std::list<ProfileRecord> m_flushed;  // under m_lock
  std::list<ProfileRecord> m_waiting;  // the thread's own
};

// Brackets one enqueue.
class ProfileScope {
 public:
  ProfileScope(ProfileDumpThread& profiler, const CLFunctionTable& cl, const char* name);
  ~ProfileScope();
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

  // The enqueue's event argument: null while profiling is off.
  cl_event* EventSlot() { return m_record ? &m_event : nullptr; }

 private:
  ProfileDumpThread& m_profiler;
  std::optional<ProfileRecord> m_record;
  cl_event m_event = nullptr;
};

}  // namespace zev
