// Stack objects that time a block, into a counter or into the event log. Each stays on the thread that made it.
#pragma once

#include <array>
#include <cstdint>

#include "zev/performance_counter.h"

namespace zev {

// A mix-in for objects that hold one counter.
class ZEVPerformanceCounted {
 public:
  virtual ~ZEVPerformanceCounted() = default;
  virtual void SetPerformanceCounter(ZEVPerformanceCounter* pCounter) { m_pPerformanceCounter = pCounter; }
  virtual ZEVPerformanceCounter* GetPerformanceCounter() { return m_pPerformanceCounter; }

 private:
  ZEVPerformanceCounterPtr m_pPerformanceCounter;
};

// Adds the block's duration to the named statistic. Does nothing without a counter.
class [[nodiscard]] ZEVPerformanceCounterScope {
 public:
  ZEVPerformanceCounterScope(ZEVPerformanceCounter* pCounter, const char* pName) noexcept;
  ZEVPerformanceCounterScope(const ZEVPerformanceCounterScope&) = delete;
  ZEVPerformanceCounterScope& operator=(const ZEVPerformanceCounterScope&) = delete;
  ~ZEVPerformanceCounterScope();

 private:
  ZEVPerformanceCounterPtr m_pCounter;  // held, since the timed block may replace its owner's counter
  int32_t m_id = 0;
  int64_t m_start = 0;
};

// Logs the block as one CPU event, if the log is started at both ends. The names must outlive the scope.
class [[nodiscard]] ZEVPerformanceEventScope {
 public:
  ZEVPerformanceEventScope(const char* pScopeName, const char* pObjectName) noexcept;
  ZEVPerformanceEventScope(const ZEVPerformanceEventScope&) = delete;
  ZEVPerformanceEventScope& operator=(const ZEVPerformanceEventScope&) = delete;
  ~ZEVPerformanceEventScope();

  // For a block that learns only at its end whose work it was.
  void SetParentId(int64_t id) noexcept { m_parentId = id; }

 private:
  const char* m_pScopeName = nullptr;  // null when the scope logs nothing
  const char* m_pObjectName;
  int64_t m_parentId = -1;
  int64_t m_start = 0;
};

// Makes `id` the parent of this thread's events for the block. The outermost such scope is logged itself.
class [[nodiscard]] ZEVPerformanceParentScope {
 public:
  ZEVPerformanceParentScope(const char* pName, int64_t id) noexcept;
  ZEVPerformanceParentScope(const ZEVPerformanceParentScope&) = delete;
  ZEVPerformanceParentScope& operator=(const ZEVPerformanceParentScope&) = delete;
  ~ZEVPerformanceParentScope();

  // The id under which the span itself is logged.
  void SetId(int64_t id) noexcept { m_id = id; }

 private:
  std::array<char, 256> m_name{};
  bool m_active = false;
  int64_t m_previousId = -1;
  int64_t m_start = 0;
  int64_t m_id;
};

}  // namespace zev
