/*
 * Turns trace calls into finished lines and hands them to the writers that want them. ZEVTrace
 * first compares the level with one atomic number, so an unwanted message costs neither a lock nor
 * any formatting. WriteLine then builds the text on the calling thread, and only
 * ZEVTraceImpl::Write takes the lock and goes through the slots. Enabling a writer or changing its
 * level works on the same slots under the same lock and publishes the number again. Exceptions of
 * the standard library end at the public functions.
 */
#include "zev/trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <string_view>
#include <utility>

#include "base/check.h"
#include "base/file_path_parser.h"
#include "base/process_wide.h"
#include "base/sync.h"
#include "base/text.h"
#include "base/trace_impl.h"
#include "base/trace_writers.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"TraceImpl";
constexpr wchar_t kFileWriterId[] = L"File";
constexpr int32_t kGlobalLevel = ZEV_TRACE_INFO;
constexpr int32_t kNothingAdmitted = INT32_MIN;

// The highest level of any enabled writer. It stands apart from the trace object so that it can be read without a
// lock, and at any time: before the object is built and after it is gone, nothing is admitted.
constinit std::atomic<int32_t> g_admittedLevel = kNothingAdmitted;
constinit std::atomic<bool> g_globalFlag = false;

// When the lock cannot be had, its owner was killed with the process, perhaps halfway through a change: nothing is
// done then.
class ZEVTraceImpl {
 public:
  // The slots have their defaults before this body runs, so the debug output's warning level is
  // what gets published first.
  ZEVTraceImpl() { PublishAdmittedLevel(); }
  // A destructor's body runs before its members go, so new messages are turned away while the
  // writers still exist.
  ~ZEVTraceImpl() { g_admittedLevel = kNothingAdmitted; }

  void Write(int32_t level, const wchar_t* pScope, const wchar_t* pLine) {
    const ZEVLock lock(&m_lock);
    if (!lock.IsLocked()) return;
    for (const auto& [id, slot] : m_slots) {
      // The published number is only the highest of all writers, so each one is tested again. With
      // the file at info and the console at warning, an info line goes to the file alone.
      if (!slot.IsWriting() || slot.level < level) continue;
      slot.pWriter->Write(pScope, pLine);
      // Flushed line by line, so that the last lines before a crash are not left in the C
      // library's buffer.
      slot.pWriter->Flush();
    }
  }

  bool EnableWriter(const std::wstring& id, bool enable) {
    const ZEVLock lock(&m_lock);
    if (!lock.IsLocked()) return false;
    // A new id gets its slot here, with no writer behind it, and its previous state counts as off.
    const bool wasEnabled = std::exchange(m_slots[id].enabled, enable);
    // A thread that sees the new level at once still waits in Write for the lock, and so finds the
    // file already dealt with.
    PublishAdmittedLevel();
    if (id != kFileWriterId) return wasEnabled;

    if (enable) {
      // Goes on with the last path and keeps the lines already there.
      m_file.Open(nullptr, true);
    } else {
      m_file.Close();
    }
    return wasEnabled;
  }

  int32_t SetWriterLevel(const std::wstring& id, int32_t level) {
    const ZEVLock lock(&m_lock);
    if (!lock.IsLocked()) return kGlobalLevel;
    const int32_t previous = std::exchange(m_slots[id].level, level);
    PublishAdmittedLevel();
    return previous;
  }

  // Empties an existing file, and does not enable the writer. Enabling it later opens the same
  // path again, then to append.
  bool SetPath(const wchar_t* pPath) {
    const ZEVLock lock(&m_lock);
    return lock.IsLocked() && m_file.Open(pPath, false);
  }

 private:
  // Settings are kept for any id, also one that names no writer.
  struct Slot {
    // Not owned. Null for an id that names no writer.
    ZEVTraceWriter* pWriter = nullptr;
    bool enabled = false;
    int32_t level = kGlobalLevel;

    bool IsWriting() const { return enabled && pWriter != nullptr; }
  };

  // Called under the lock or from the constructor. Must follow every change to a slot, or
  // IsTraceLevelAdmitted goes on judging by the old settings.
  void PublishAdmittedLevel() {
    int32_t highest = kNothingAdmitted;
    for (const auto& [id, slot] : m_slots) {
      if (slot.IsWriting()) highest = std::max(highest, slot.level);
    }
    g_admittedLevel = highest;
  }

  ZEVCriticalSection m_lock;
  ZEVTraceWriterConsole m_console;
  ZEVTraceWriterDebugOutput m_debugOutput;
  ZEVTraceWriterFile m_file;
  // The slots point at the writers beside them, so the object must stay at its address.
  std::map<std::wstring, Slot> m_slots = {
      {L"Console", {&m_console, false, ZEV_TRACE_WARNING}},
      {L"DebugOutput", {&m_debugOutput, true, ZEV_TRACE_WARNING}},
      {kFileWriterId, {&m_file, false, kGlobalLevel}},
  };
};

[[gnu::init_priority(kTracePriority)]] ProcessWide<ZEVTraceImpl> g_trace;

const wchar_t* LevelName(int32_t level) {
  constexpr std::array kNames = {L"  Error", L"Warning", L"   Info", L"  Debug", L"  Trace"};
  // The names and the blanks are all seven characters wide, which keeps the columns in line for an
  // unknown level too.
  return level >= 0 && level < std::ssize(kNames) ? kNames[level] : L"       ";
}

std::string LocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return zev_format_string("%04i-%02i-%02i %02i:%02i:%02i.%03i", now.wYear, now.wMonth, now.wDay, now.wHour,
                           now.wMinute, now.wSecond, now.wMilliseconds);
}

void WriteLine(const wchar_t* pSourcePath, int32_t line, int32_t level, const wchar_t* pScope,
               const std::wstring& message) {
  const std::wstring_view path = pSourcePath != nullptr ? pSourcePath : L"";
  const std::wstring scope = pScope != nullptr ? pScope : ZEVFilePathParser(path).GetFileName();
  const std::wstring position =
      level == ZEV_TRACE_ERROR && !path.empty() ? zev_format_wstring(L"%s(%i):", pSourcePath, line) : L"";
  // The message is an argument here and not part of the format, so percent signs in it stay as
  // they are.
  const std::wstring text = zev_format_wstring(L"%hs % 8X [%s] %s: %s%s\r\n", LocalTime().c_str(), GetCurrentThreadId(),
                                               scope.c_str(), LevelName(level), position.c_str(), message.c_str());
  g_trace->Write(level, scope.c_str(), text.c_str());
}

}  // namespace

bool IsTraceLevelAdmitted(int32_t level) noexcept {
  // Relaxed is enough, as the number guards no other data: Write looks at the slots again under
  // the lock.
  const int32_t admitted = g_admittedLevel.load(std::memory_order_relaxed);
  // Without the second test a message of level INT32_MIN would pass while no writer is on.
  return level <= admitted && admitted != kNothingAdmitted;
}

std::wstring FormatTraceMessage(int32_t argCount, const wchar_t* pFormat, va_list args) {
  // Without arguments the text is not parsed, so "100%" comes out unchanged.
  return argCount <= 0 && pFormat != nullptr ? pFormat : zev_vformat_wstring(pFormat, args);
}

void ZEVTrace(const wchar_t* sourcePath, int32_t line, int32_t level, const wchar_t* scope, int32_t argCount,
              const wchar_t* format, ...) noexcept {
  if (!IsTraceLevelAdmitted(level)) return;
  va_list args;
  va_start(args, format);
  try {
    WriteLine(sourcePath, line, level, scope, FormatTraceMessage(argCount, format, args));
  } catch (const std::exception&) {
    // The trace never fails its caller.
  }
  // Reached after an exception as well, since va_start needs its va_end in the same function.
  va_end(args);
}

bool ZEVTraceEnableWriter(const wchar_t* writerId, bool enable) noexcept try {
  return writerId != nullptr && g_trace->EnableWriter(writerId, enable);
} catch (const std::exception&) {
  return false;
}

ZEV_RESULT ZEVTraceSetPath(const wchar_t* path) noexcept try {
  const bool result = g_trace->SetPath(path);
  ZEV_CHECK(result, ZEV_FAIL);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

int32_t ZEVTraceSetWriterLevel(const wchar_t* writerId, int32_t level) noexcept try {
  return writerId != nullptr ? g_trace->SetWriterLevel(writerId, level) : kGlobalLevel;
} catch (const std::exception&) {
  return kGlobalLevel;
}

void ZEVTraceSetGlobalFlag(bool value) noexcept { g_globalFlag = value; }

}  // namespace zev
