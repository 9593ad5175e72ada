/*
 * Writes timed events as comma-separated lines, with times relative to the moment the log was
 * started. Start opens the file and sets the base time, LogEvent formats one line per event, and
 * Stop closes the file and drops what is known about threads. Names, parents and nesting depths
 * live in one map, where a record appears when its thread is first looked up. Guarded holds the
 * lock around this work; Start calls Stop while holding it, so the lock must be re-entrant.
 */
#include "base/performance_logger.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/process_wide.h"
#include "base/sync.h"
#include "base/text.h"

namespace zev {
namespace {

constexpr size_t kMaxThreadNameLength = 255;
constexpr char kViewerCommand[] = R"(..\..\..\..\..\tests\test.package\tools\gpuview\gpuview.bat .\perf_events.csv)";

struct ThreadRecord {
  std::string name;
  int64_t parentEventId = -1;
  int32_t depth = 0;
};

// One line of the file. Times are seconds since the log was started.
struct EventLine {
  int32_t parentEventId;
  const char* pThreadName;
  const char* pKind;
  const char* pObjectName;  // may be null
  const char* pName;
  double start;
  double end;
  double gpuStart;
  double gpuEnd;
};

// Writes nothing, and answers false, when the line is too long even with the names cut to `nameLimit`.
bool WriteIfItFits(FILE* pFile, const EventLine& event, int nameLimit) {
  const bool hasObject = event.pObjectName != nullptr;
  std::array<char, 1023> line;
  // An object "Pool" and a name "Alloc" give the column Pool.Alloc and later a column Pool;
  // without an object these are Alloc and (null). _snprintf answers a negative number when the
  // text exceeds the buffer. A text of exactly 1023 characters gets no terminator, which does no
  // harm here, as fwrite goes by the length.
  const int length =
      _snprintf(line.data(), line.size(), "%d,%s,%s,%.*s%s%.*s,%.17g,%.17g,%.*s,%.17g,%.17g\n", event.parentEventId,
                event.pThreadName, event.pKind, nameLimit, hasObject ? event.pObjectName : "", hasObject ? "." : "",
                nameLimit, event.pName, event.start, event.end, nameLimit, hasObject ? event.pObjectName : "(null)",
                event.gpuStart, event.gpuEnd);
  if (length < 0) return false;
  std::fwrite(line.data(), 1, length, pFile);
  return true;
}

// Over-long names are cut, rather than the line, so that it keeps its columns.
void WriteLine(FILE* pFile, const EventLine& event) {
  // One more than the line buffer holds, so the first try cuts no name that could have fitted.
  constexpr int kWholeNames = 1024;
  // The worst case is 986 of 1023 characters: three names of 200, a thread name of 255, 14 for the
  // kind, 11 for the parent id, four numbers of 24 and 10 separators.
  constexpr int kNamesThatAlwaysFit = 200;
  if (!WriteIfItFits(pFile, event, kWholeNames)) WriteIfItFits(pFile, event, kNamesThatAlwaysFit);
}

class ZEVPerformanceMonitorLoggerImpl final : public ZEVPerformanceMonitorLogger {
 public:
  void ZEV_CALL SetName(const wchar_t* pFolder) override {
    Guarded([&] { m_folder = pFolder != nullptr ? pFolder : L""; });
  }

  const wchar_t* ZEV_CALL GetName() override { return m_folder.c_str(); }
  bool ZEV_CALL IsStarted() override { return m_started; }

  void ZEV_CALL LogEvent(int32_t kind, const char* pName, int64_t parentEventId, uint32_t threadId, int64_t start,
                         int64_t end, const char* pObjectName, int64_t gpuStart, int64_t gpuEnd) override {
    Guarded([&] {
      // Callers ask IsStarted without the lock, so the log may have been stopped by the time this
      // runs.
      if (!m_file || pName == nullptr) return;
      const std::string kindText = KindText(kind);
      const bool onGpu = kind == ZEV_PERFORMANCE_EVENT_GPU;
      WriteLine(m_file.get(), {.parentEventId = static_cast<int32_t>(parentEventId),
                               .pThreadName = RecordOf(threadId).name.c_str(),
                               .pKind = kindText.c_str(),
                               .pObjectName = pObjectName,
                               .pName = pName,
                               .start = Seconds(start),
                               .end = Seconds(end),
                               .gpuStart = onGpu ? Seconds(gpuStart) : 0.0,
                               .gpuEnd = onGpu ? Seconds(gpuEnd) : 0.0});
    });
  }

  void ZEV_CALL Start() override {
    Guarded([&] {
      // Ends a running log first, so that the numbering of threads begins again at 0.
      Stop();
      m_baseTime = zev_high_precision_clock();
      const std::wstring folder = m_folder.empty() ? zev_get_exe_path() + L".perfmon" : m_folder;
      zev_create_directory_tree(folder);
      m_file.reset(zev_file_open((folder + L"\\perf_events.csv").c_str(), L"w"));
      m_started = m_file != nullptr;

      const UniqueFile script(zev_file_open((folder + L"\\threadsview.bat").c_str(), L"w"));
      if (script) std::fputs(kViewerCommand, script.get());
    });
  }

  void ZEV_CALL Stop() override {
    Guarded([&] {
      m_started = false;
      m_file.reset();
      m_threads.clear();
    });
  }

  void ZEV_CALL SetThreadName(const char* pName) override {
    if (pName == nullptr) return;
    Guarded([&] { OwnRecord().name = std::string_view(pName).substr(0, kMaxThreadNameLength); });
  }

  int64_t ZEV_CALL SetThreadParent(int64_t id) override {
    // Stays -1, the value for no parent, when Guarded could not run the action.
    int64_t previous = -1;
    Guarded([&] { previous = std::exchange(OwnRecord().parentEventId, id); });
    return previous;
  }

  int64_t ZEV_CALL GetThreadParent() override {
    int64_t id = -1;
    Guarded([&] { id = OwnRecord().parentEventId; });
    return id;
  }

  int32_t ZEV_CALL EnterScope() override { return ChangeDepth(1); }
  int32_t ZEV_CALL LeaveScope() override { return ChangeDepth(-1); }

 private:
  // Runs the action under the lock. A log that is short of memory, or whose process is dying, just misses it.
  template <typename Action>
  void Guarded(Action action) noexcept try {
    // Without the lock the action is skipped, so callers preset the value they answer.
    const ZEVLock lock(&m_lock);
    if (lock.IsLocked()) action();
  } catch (const std::exception&) {
  }

  ThreadRecord& RecordOf(uint32_t threadId) {
    if (const auto known = m_threads.find(threadId); known != m_threads.end()) return known->second;
    // The number is the count of records before this one, so the first thread seen is "CPU
    // Thread(0)". The record is complete before it enters the map, so a failure while formatting
    // leaves no nameless entry.
    ThreadRecord record = {zev_format_string("CPU Thread(%d)", static_cast<int>(m_threads.size()))};
    return m_threads[threadId] = std::move(record);
  }

  ThreadRecord& OwnRecord() { return RecordOf(GetCurrentThreadId()); }

  int32_t ChangeDepth(int32_t step) {
    int32_t previous = 0;
    Guarded([&] {
      int32_t& depth = OwnRecord().depth;
      previous = std::exchange(depth, depth + step);
    });
    return previous;
  }

  std::string KindText(int32_t kind) {
    switch (kind) {
      // The depth is that of the calling thread, not of the thread id given to LogEvent.
      // EnterScope has already raised it, so an outermost event is "cpu1" and one nested in it
      // "cpu2".
      case ZEV_PERFORMANCE_EVENT_CPU: return zev_format_string("cpu%d", OwnRecord().depth);
      case ZEV_PERFORMANCE_EVENT_GPU: return "gpu";
      case ZEV_PERFORMANCE_EVENT_OWN: return "own";
      default: return "";
    }
  }

  // An event that began before Start gets a negative time.
  double Seconds(int64_t time) const { return static_cast<double>(time - m_baseTime) / kTicksPerSecond; }

  ZEVCriticalSection m_lock;
  std::wstring m_folder;
  int64_t m_baseTime = 0;
  std::map<uint32_t, ThreadRecord> m_threads;
  UniqueFile m_file;
  std::atomic<bool> m_started = false;  // whether the file is open, for those who ask without the lock
};

[[gnu::init_priority(kMonitorPriority)]] ProcessWide<ZEVPerformanceMonitorLoggerImpl> g_logger;

}  // namespace

ZEVPerformanceMonitorLogger* ZEVPerformanceMonitorLogger::Get() noexcept { return g_logger.Get(); }

}  // namespace zev
