/*
 * Collects call counts and times under names and hands them to callbacks at the end of a frame and
 * when a counter is reset or destroyed. The monitor holds the callbacks and the switches and
 * creates the counters, which report back through it. A caller can turn a name into an id once and
 * then add samples by id, without a lock, to a fixed table of atomic figures. Reports go out
 * before the figures are cleared, so callbacks can read them from the counter.
 */
#include "zev/performance_counter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/check.h"
#include "base/interface_impl.h"
#include "base/performance_results.h"
#include "base/process_wide.h"
#include "base/sync.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"PerfMon";
// As an unsigned id this is 4294967295, which fails the check against the count, so a sample for a
// name that got no id is dropped.
constexpr int32_t kNoStatistic = -1;
constexpr int64_t kNoFrame = -1;

// Callbacks run while m_lock is held, so RemoveCallback on another thread waits until a running
// report has ended.
class ZEVPerformanceMonitorImpl final : public ZEVPerformanceMonitor {
 public:
  void ZEV_CALL AddCallback(ZEVPerformanceCallback* pCallback) override try {
    const ZEVLock lock(&m_lock);
    // The list owns nothing, so a callback must be removed before it dies. One added twice is
    // called twice and needs two removals.
    if (pCallback != nullptr) m_callbacks.push_back(pCallback);
  } catch (const std::exception&) {
    // The interface has no way to say that memory ran out.
  }

  void ZEV_CALL RemoveCallback(ZEVPerformanceCallback* pCallback) override {
    const ZEVLock lock(&m_lock);
    const auto entry = std::find(m_callbacks.begin(), m_callbacks.end(), pCallback);
    if (entry != m_callbacks.end()) m_callbacks.erase(entry);
  }

  ZEV_RESULT ZEV_CALL CreateCounter(const char* name, ZEVPerformanceCounter** ppCounter) override {
    return Create(name, true, ppCounter);
  }

  ZEV_RESULT ZEV_CALL CreateCounterUnlocked(const char* name, ZEVPerformanceCounter** ppCounter) override {
    return Create(name, false, ppCounter);
  }

  void ZEV_CALL SetEnabled(bool enabled) override { m_enabled = enabled; }
  bool ZEV_CALL IsEnabled() override { return m_enabled; }
  void ZEV_CALL SetFrameReports(bool enabled) override { m_frameReports = enabled; }
  bool ZEV_CALL GetFrameReports() override { return m_frameReports; }

  // Frame reports need both switches, results only m_enabled.
  void ReportFrame(ZEVPerformanceCounter* pCounter) noexcept {
    if (m_frameReports) Report(&ZEVPerformanceCallback::OnFrame, pCounter);
  }

  void ReportResults(ZEVPerformanceCounter* pCounter) noexcept { Report(&ZEVPerformanceCallback::OnResults, pCounter); }

 private:
  ZEV_RESULT Create(const char* name, bool locked, ZEVPerformanceCounter** ppCounter);

  void Report(decltype(&ZEVPerformanceCallback::OnFrame) report, ZEVPerformanceCounter* pCounter) noexcept try {
    if (!m_enabled) return;
    const ZEVLock lock(&m_lock);
    if (!lock.IsLocked()) return;
    // A callback may change the list; one that has left it meanwhile may be gone.
    for (ZEVPerformanceCallback* pCallback : std::vector(m_callbacks)) {
      if (std::count(m_callbacks.begin(), m_callbacks.end(), pCallback) != 0) (pCallback->*report)(pCounter);
    }
  } catch (...) {
    // Reports also run from destructors.
  }

  ZEVPerformanceCallbackImpl m_resultsPrinter;
  std::vector<ZEVPerformanceCallback*> m_callbacks = {&m_resultsPrinter};
  std::atomic<bool> m_enabled = false;
  std::atomic<bool> m_frameReports = false;
  ZEVCriticalSection m_lock;
};

// Samples arrive without a lock, and a device's counter gets them from several threads.
struct Statistic {
  static constexpr uint64_t kNoMinimum = UINT64_MAX;
  using Figure = std::atomic<uint64_t>;

  void Begin(const char* pName) {
    name = pName;
    frameCalls = totalCalls = frameTime = totalTime = max = 0;
    min = kNoMinimum;
  }

  // Each figure is atomic by itself, but the group is not: a reader may see the new call before
  // its time.
  void Add(uint64_t value) {
    ++frameCalls;
    ++totalCalls;
    frameTime += value;
    totalTime += value;
    LowerAtomic(min, value);
    RaiseAtomic(max, value);
  }

  Figure frameCalls;
  Figure totalCalls;
  Figure frameTime;
  Figure totalTime;
  Figure min;
  Figure max;
  std::string name;
};

// An id is an index into the first m_count slots of m_table. The monitor is not owned and must
// outlive the counter, whose destructor still reports through it.
class ZEVPerformanceCounterImpl final : public ZEVInterfaceImpl<ZEVPerformanceCounter> {
 public:
  ZEVPerformanceCounterImpl(const char* pName, ZEVPerformanceMonitorImpl* pMonitor, bool locked)
      : m_name(pName), m_pMonitor(pMonitor), m_pLock(locked ? std::make_unique<ZEVCriticalSection>() : nullptr) {}
  ~ZEVPerformanceCounterImpl() override { Reset(); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVPerformanceCounter>(this, iid, ppInterface);
  }

  // Reports first, while the count still lets callbacks read the figures. A count of 0 then makes
  // all ids invalid, and a name gets a slot again when it is next looked up.
  void ZEV_CALL Reset() override {
    const ZEVLock lock(m_pLock.get());
    m_pMonitor->ReportResults(this);
    m_count = 0;
    m_frameStamp = kNoFrame;
    m_frameCount = kNoFrame;
  }

  const char* ZEV_CALL GetName() override { return m_name.c_str(); }

  void ZEV_CALL SetName(const char* name) override try {
    if (name != nullptr) m_name = name;
  } catch (const std::exception&) {
    // The old name stays.
  }

  void ZEV_CALL GetCounterID(const char* name, int32_t* pId) override {
    const ZEVLock lock(m_pLock.get());
    if (pId != nullptr) *pId = FindOrAdd(name);
  }

  int32_t ZEV_CALL GetCounterCount() override { return static_cast<int32_t>(m_count); }
  // The text belongs to the slot and holds until a name added after a reset overwrites it.
  const char* ZEV_CALL GetCounterName(uint32_t id) override { return id < m_count ? m_table[id].name.c_str() : ""; }
  uint64_t ZEV_CALL GetFrameTime(uint32_t id) override { return Read(id, &Statistic::frameTime); }
  uint64_t ZEV_CALL GetTotalTime(uint32_t id) override { return Read(id, &Statistic::totalTime); }
  uint64_t ZEV_CALL GetFrameCalls(uint32_t id) override { return Read(id, &Statistic::frameCalls); }
  uint64_t ZEV_CALL GetTotalCalls(uint32_t id) override { return Read(id, &Statistic::totalCalls); }
  uint64_t ZEV_CALL GetMaxTime(uint32_t id) override { return Read(id, &Statistic::max); }

  uint64_t ZEV_CALL GetMinTime(uint32_t id) override {
    const uint64_t min = Read(id, &Statistic::min);
    // Without samples the minimum still has its start value, which is shown as 0.
    return min != Statistic::kNoMinimum ? min : 0;
  }

  void ZEV_CALL AddSample(uint32_t id, uint64_t value) override {
    if (id < m_count) m_table[id].Add(value);
  }

  void ZEV_CALL AddSampleByName(const char* name, uint64_t value) override {
    const ZEVLock lock(m_pLock.get());
    AddSample(FindOrAdd(name), value);
  }

  int64_t ZEV_CALL GetFrameStamp() override { return m_frameStamp; }
  int64_t ZEV_CALL GetFrameCount() override { return m_frameCount; }

  void ZEV_CALL StartFrame(int64_t stamp) override {
    const ZEVLock lock(m_pLock.get());
    // Rises from -1, so the first frame is number 0.
    ++m_frameCount;
    m_frameStamp = stamp;
  }

  void ZEV_CALL EndFrame() override {
    const ZEVLock lock(m_pLock.get());
    m_pMonitor->ReportFrame(this);
    // Only the frame figures restart; totals, minimum and maximum run on until a reset.
    for (uint32_t id = 0; id < m_count; ++id) m_table[id].frameCalls = m_table[id].frameTime = 0;
  }

 private:
  uint64_t Read(uint32_t id, Statistic::Figure Statistic::*figure) const {
    return id < m_count ? (m_table[id].*figure).load() : 0;
  }

  int32_t FindOrAdd(const char* pName) noexcept try {
    if (pName == nullptr) return kNoStatistic;
    const uint32_t count = m_count;
    for (uint32_t id = 0; id < count; ++id) {
      if (m_table[id].name == pName) return static_cast<int32_t>(id);
    }
    if (count == m_table.size()) return kNoStatistic;
    // Copying the name may throw. The count is not raised then, so the slot stays free for the
    // next attempt.
    m_table[count].Begin(pName);
    m_count = count + 1;  // last, since readers take no lock
    return static_cast<int32_t>(count);
  } catch (const std::exception&) {
    return kNoStatistic;
  }

  std::string m_name;
  ZEVPerformanceMonitorImpl* m_pMonitor;
  std::unique_ptr<ZEVCriticalSection> m_pLock;  // taken before the monitor's; null for an unlocked counter
  // A fixed array keeps its slots in place, so AddSample can use one without a lock while a name
  // is being added.
  std::array<Statistic, 128> m_table;
  std::atomic<uint32_t> m_count = 0;
  std::atomic<int64_t> m_frameStamp = kNoFrame;
  std::atomic<int64_t> m_frameCount = kNoFrame;
};

// Defined here because it needs the complete counter class. Detach passes the first reference to
// the caller, who must release it; when creation throws, *ppCounter stays as it was.
ZEV_RESULT ZEVPerformanceMonitorImpl::Create(const char* name, bool locked, ZEVPerformanceCounter** ppCounter) try {
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(ppCounter);
  *ppCounter = ZEVMakeObject<ZEVPerformanceCounterImpl>(name, this, locked).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

// GCC constructs objects that have a priority before those in the module that have none.
[[gnu::init_priority(kMonitorPriority)]] ProcessWide<ZEVPerformanceMonitorImpl> g_monitor;

}  // namespace

ZEVPerformanceMonitor* ZEVPerformanceMonitor::Get() noexcept { return g_monitor.Get(); }

}  // namespace zev
