/*
 * Reads the clock when a block is entered and again when it is left, and reports the difference or
 * the pair. Counter scopes feed a statistic; event and parent scopes write to the shared log,
 * which also keeps the thread's depth and parent id. These are changed on entry and undone on
 * exit, so scopes must end in the reverse order of their start.
 */
#include "base/performance_scopes.h"

#include <string_view>

#include "base/os.h"
#include "base/performance_logger.h"

namespace zev {
namespace {

constexpr int64_t kNoTime = -1;
constexpr int64_t kNoParent = -1;

ZEVPerformanceMonitorLogger& Logger() { return *ZEVPerformanceMonitorLogger::Get(); }

}  // namespace

ZEVPerformanceCounterScope::ZEVPerformanceCounterScope(ZEVPerformanceCounter* pCounter, const char* pName) noexcept
    : m_pCounter(pCounter) {
  if (!m_pCounter) return;
  m_pCounter->GetCounterID(pName, &m_id);
  // Read after the id lookup, so that the lookup is not timed.
  m_start = zev_high_precision_clock();
}

ZEVPerformanceCounterScope::~ZEVPerformanceCounterScope() {
  if (!m_pCounter) return;
  // Samples come in whole steps of 1,200 ns.
  constexpr int64_t kTicksPerStep = 12;
  constexpr int64_t kNanosecondsPerStep = 1200;
  // Dividing first drops the remainder: 30 ticks give 2 steps, or 2400 ns, and 11 ticks give 0.
  m_pCounter->AddSample(m_id, (zev_high_precision_clock() - m_start) / kTicksPerStep * kNanosecondsPerStep);
}

ZEVPerformanceEventScope::ZEVPerformanceEventScope(const char* pScopeName, const char* pObjectName) noexcept
    : m_pObjectName(pObjectName) {
  if (pScopeName == nullptr || !Logger().IsStarted()) return;
  m_pScopeName = pScopeName;
  m_parentId = Logger().GetThreadParent();
  Logger().EnterScope();
  m_start = zev_high_precision_clock();
}

ZEVPerformanceEventScope::~ZEVPerformanceEventScope() {
  if (m_pScopeName == nullptr || !Logger().IsStarted()) return;
  Logger().LogEvent(ZEV_PERFORMANCE_EVENT_CPU, m_pScopeName, m_parentId, GetCurrentThreadId(), m_start,
                    zev_high_precision_clock(), m_pObjectName, kNoTime, kNoTime);
  // Comes after LogEvent, which reads the depth for its "cpu" label.
  Logger().LeaveScope();
}

ZEVPerformanceParentScope::ZEVPerformanceParentScope(const char* pName, int64_t id) noexcept : m_id(id) {
  if (!Logger().IsStarted()) return;
  m_active = true;
  // At most 255 characters are copied, so the zeroed array keeps its terminator.
  if (pName != nullptr) std::string_view(pName).copy(m_name.data(), m_name.size() - 1);
  m_previousId = Logger().SetThreadParent(id);
  m_start = zev_high_precision_clock();
}

ZEVPerformanceParentScope::~ZEVPerformanceParentScope() {
  if (!m_active || !Logger().IsStarted()) return;
  Logger().SetThreadParent(m_previousId);
  if (m_previousId != kNoParent) return;
  Logger().LogEvent(ZEV_PERFORMANCE_EVENT_OWN, m_name.data(), m_id, GetCurrentThreadId(), m_start,
                    zev_high_precision_clock(), nullptr, kNoTime, kNoTime);
}

}  // namespace zev
