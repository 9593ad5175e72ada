/*
 * Collects the events of enqueued commands and turns them into reports on the host's time scale. A
 * ProfileScope around an enqueue appends a record to m_pending, DumpEvents moves it to m_flushed,
 * and the thread takes it into m_waiting and reports it once the command has finished. Records
 * keep their order on the way, on which ReportFinished relies.
 */
#include "devices/opencl/profiler.h"

#include <string_view>
#include <utility>

#include "base/os.h"
#include "base/performance_logger.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDeviceComputeImpl";

constexpr int64_t kNanosecondsPerTick = 100;

// Whole ticks, rounded down: 2550 ns become 25.
int64_t ToTicks(cl_ulong nanoseconds) { return static_cast<int64_t>(nanoseconds) / kNanosecondsPerTick; }

}  // namespace

ProfileDumpThread::ProfileDumpThread(const char* deviceName, ZEVPerformanceCounter* pCounter)
    : m_deviceName(deviceName),
      m_pCounter(pCounter),
      m_enabled(ZEVPerformanceMonitorLogger::Get()->IsStarted() || pCounter != nullptr) {
  if (m_enabled) Start();
}

// The thread must have ended before m_waiting is touched here, since no lock guards it. Flushed
// records are joined on before pending ones, which keeps the order of submission.
ProfileDumpThread::~ProfileDumpThread() {
  RequestStop();
  WaitForStop();
  m_waiting.splice(m_waiting.end(), m_flushed);
  m_waiting.splice(m_waiting.end(), m_pending);
  ReportFinished(m_waiting);
}

void ProfileDumpThread::CalibrateClock(const CLFunctionTable& cl, cl_command_queue queue, cl_mem scratch,
                                       size_t scratchSize) {
  const uint8_t zero = 0;
  cl_event event = nullptr;
  cl_ulong end = 0;
  if (cl.clEnqueueFillBuffer(queue, scratch, &zero, sizeof(zero), 0, scratchSize, 0, nullptr, &event) == CL_SUCCESS) {
    const CLOwned<cl_event> owned = Own(cl, event);
    cl.clWaitForEvents(1, &event);
    GetInfo(cl.clGetEventProfilingInfo, event, CL_PROFILING_COMMAND_END, &end);
  }
  // The fill has just ended, so both clocks are read at about one moment. If its end is tick 50000
  // and the host's clock shows 48000, the offset is 2000, and a later GPU time of 51000 is
  // reported as 49000.
  m_clockOffset = ToTicks(end) - zev_high_precision_clock();
}

// Runs inside the destructor of ProfileScope, where an exception that got out would end the
// program.
void ProfileDumpThread::AppendProfileRecord(ProfileRecord&& record) noexcept try {
  ZEVLock lock(&m_lock);
  m_pending.push_back(std::move(record));
} catch (...) {
  // Out of memory: the command still runs, unreported.
}

void ProfileDumpThread::DumpEvents() {
  ZEVLock lock(&m_lock);
  // Splicing relinks the nodes, so it neither allocates nor copies while the lock is held.
  m_flushed.splice(m_flushed.end(), m_pending);
}

void ProfileDumpThread::Run() {
  while (!StopRequested()) {
    {
      // The lock covers only the handover. The driver is queried without it, so threads that
      // enqueue commands do not wait for a report.
      ZEVLock lock(&m_lock);
      m_waiting.splice(m_waiting.end(), m_flushed);
    }
    ReportFinished(m_waiting);
    Sleep(1);
  }
}

// Stops at the first unfinished command, since the queue is in order. One that has no times to give is dropped.
void ProfileDumpThread::ReportFinished(std::list<ProfileRecord>& records) {
  for (; !records.empty(); records.pop_front()) {
    const ProfileRecord& record = records.front();
    int64_t gpuStart = 0;
    int64_t gpuEnd = 0;
    const ZEV_RESULT result = GetEventTimes(record, &gpuStart, &gpuEnd);
    // The record stays at the front and is tried again in the next round, whereas `continue` below
    // still runs pop_front.
    if (result == ZEV_WRONG_STATE) return;
    if (result != ZEV_OK) {
      ZEV_REPORT(Condition, 0, L"0");
      continue;
    }
    ZEVPerformanceMonitorLogger::Get()->LogEvent(ZEV_PERFORMANCE_EVENT_GPU, record.name, record.threadParent,
                                                 record.threadId, record.hostStart, record.submitTime, m_deviceName,
                                                 gpuStart, gpuEnd);
    // The counter takes nanoseconds: 25 ticks are added as 2500.
    if (m_pCounter) m_pCounter->AddSampleByName(record.name, (gpuEnd - gpuStart) * kNanosecondsPerTick);
  }
}

ZEV_RESULT ProfileDumpThread::GetEventTimes(const ProfileRecord& record, int64_t* pGpuStart, int64_t* pGpuEnd) const {
  const CLFunctionTable& cl = *record.pCL;
  cl_event event = record.event.get();
  cl_int executionStatus = CL_QUEUED;
  ZEV_CHECK_OPENCL(GetInfo(cl.clGetEventInfo, event, CL_EVENT_COMMAND_EXECUTION_STATUS, &executionStatus),
                   L"clGetEventInfo(clEvent(clEvent, CL_EVENT_COMMAND_EXECUTION_STATUS) failed");
  if (!IsFinalStatus(executionStatus)) return ZEV_WRONG_STATE;
  // A final status is either CL_COMPLETE, which equals CL_SUCCESS, or a negative error code, so it
  // can be checked like a call's result.
  ZEV_CHECK_OPENCL(executionStatus, L"%hs was aborted", record.name);

  cl_ulong start = 0;
  cl_ulong end = 0;
  ZEV_CHECK_OPENCL(GetInfo(cl.clGetEventProfilingInfo, event, CL_PROFILING_COMMAND_START, &start),
                   L"clGetEventProfilingInfo(clEvent, CL_PROFILING_COMMAND_START) failed");
  ZEV_CHECK_OPENCL(GetInfo(cl.clGetEventProfilingInfo, event, CL_PROFILING_COMMAND_END, &end),
                   L"clGetEventProfilingInfo(clEvent, CL_PROFILING_COMMAND_END) falied");
  *pGpuStart = ToTicks(start) - m_clockOffset;
  *pGpuEnd = ToTicks(end) - m_clockOffset;
  return ZEV_OK;
}

ProfileScope::ProfileScope(ProfileDumpThread& profiler, const CLFunctionTable& cl, const char* name)
    : m_profiler(profiler) {
  if (!profiler.IsEnabled()) return;
  ProfileRecord& record = m_record.emplace();
  record.pCL = &cl;
  // copy() writes no terminator. At most 259 characters go into the zeroed array of 260, so the
  // last byte stays 0 and a longer name is cut.
  std::string_view(name).copy(record.name, sizeof(record.name) - 1);
  record.threadParent = ZEVPerformanceMonitorLogger::Get()->GetThreadParent();
  record.threadId = GetCurrentThreadId();
  record.hostStart = zev_high_precision_clock();
}

ProfileScope::~ProfileScope() {
  // Without an event there is nothing to time: profiling is off, or the enqueue failed.
  if (!m_record || !m_event) return;
  m_record->submitTime = zev_high_precision_clock();
  // The record takes over the reference that the enqueue returned and releases it when it is
  // destroyed.
  m_record->event = Own(*m_record->pCL, m_event);
  m_profiler.AppendProfileRecord(std::move(*m_record));
}

}  // namespace zev
