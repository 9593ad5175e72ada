// Lets a test read the trace lines that its actions caused, on whichever thread. One capture at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zev/trace.h"

namespace zev::test {

// The fields of a line, as UTF-8.
struct TraceLine {
  std::string scope;
  std::string level;     // "Error", "Warning", "Info", "Debug" or "Trace"
  std::string position;  // "path(line)", on error lines
  std::string message;
};

// The lines of a trace file, also of one that another module wrote.
std::vector<TraceLine> ReadTraceFile(const std::wstring& path);

// Points the "File" writer of this program at a temporary file for as long as it lives.
class TraceCapture {
 public:
  explicit TraceCapture(int32_t level = ZEV_TRACE_TRACE);
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  ~TraceCapture();

  std::vector<TraceLine> Lines() const { return ReadTraceFile(m_path); }
  std::vector<std::string> Messages() const;

  // Whether any message holds the text.
  bool Contains(std::string_view text) const;

  // Forgets the lines so far.
  void Clear();

  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
  int32_t m_previousLevel;
};

}  // namespace zev::test
