/*
 * Points the trace's "File" writer at a temporary file for the lifetime of a TraceCapture, and
 * turns that file back into lines with scope, level, position and message. The file's name carries
 * the process id, so test programs running side by side do not share it. Captures within one
 * process do share it, along with the writer's settings.
 */
#include "support/trace_capture.h"

#include <gtest/gtest.h>
#include <process.h>

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "support/files.h"

namespace zev::test {
namespace {

constexpr wchar_t kWriter[] = L"File";

// Takes the text before the separator, and the separator, off the front of `rest`.
std::string TakeUntil(std::string_view& rest, std::string_view separator) {
  // Without a separator, find answers npos and the limit makes this the whole text, leaving `rest`
  // empty.
  const size_t end = std::min(rest.find(separator), rest.size());
  std::string taken(rest.substr(0, end));
  rest.remove_prefix(std::min(end + separator.size(), rest.size()));
  return taken;
}

// Cuts the line from front to back, so the order of the steps matters. "x [mft] Error :
// a.cpp(12):bad" gives the scope "mft", the level "Error" without its padding, the position
// "a.cpp(12)" and the message "bad".
TraceLine ParseLine(std::string_view rest) {
  TraceLine line;
  TakeUntil(rest, "[");
  line.scope = TakeUntil(rest, "] ");
  line.level = TakeUntil(rest, ": ");
  std::erase(line.level, ' ');
  if (line.level == "Error" && rest.find("):") != rest.npos) line.position = TakeUntil(rest, "):") + ")";
  line.message = rest;
  return line;
}

}  // namespace

std::vector<TraceLine> ReadTraceFile(const std::wstring& path) {
  const Bytes bytes = ReadBytes(path);
  // The file holds UTF-16; an odd last byte is dropped by the division.
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  if (wide.starts_with(L'\uFEFF')) wide.erase(0, 1);

  const std::string text = zev_wstring_to_utf8(wide);
  std::vector<TraceLine> lines;
  // A last line without a line break is still parsed.
  for (std::string_view rest = text; !rest.empty();) lines.push_back(ParseLine(TakeUntil(rest, "\r\n")));
  return lines;
}

// The file is not in the case's scratch folder, whose contents are the test's business.
TraceCapture::TraceCapture(int32_t level)
    : m_path(std::filesystem::temp_directory_path() / (L"zev-trace-" + std::to_wstring(_getpid()) + L".txt")),
      m_previousLevel(ZEVTraceSetWriterLevel(kWriter, level)) {
  // The path is set before the writer is enabled, so no line goes to a file chosen earlier.
  Clear();
  ZEVTraceEnableWriter(kWriter, true);
}

TraceCapture::~TraceCapture() {
  ZEVTraceEnableWriter(kWriter, false);
  ZEVTraceSetWriterLevel(kWriter, m_previousLevel);
  std::error_code ignored;
  // The overload with an error code does not throw for a file that cannot be removed.
  std::filesystem::remove(m_path, ignored);
}

std::vector<std::string> TraceCapture::Messages() const {
  std::vector<std::string> messages;
  for (TraceLine& line : Lines()) messages.push_back(std::move(line.message));
  return messages;
}

bool TraceCapture::Contains(std::string_view text) const {
  // Searches the messages only, not scopes, levels or positions.
  return std::ranges::any_of(Messages(),
                             [text](const std::string& message) { return message.find(text) != message.npos; });
}

void TraceCapture::Clear() { EXPECT_EQ(ZEVTraceSetPath(m_path.c_str()), ZEV_OK); }

}  // namespace zev::test
