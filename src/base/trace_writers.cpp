/*
 * Sends finished trace lines to the debugger, to standard output or to a file. The file writer
 * drops its lines while no file is open.
 */
#include "base/trace_writers.h"

#include <io.h>
#include <cstdio>
#include <cwchar>

namespace zev {

void ZEVTraceWriterDebugOutput::Write(const wchar_t* /*pScope*/, const wchar_t* pLine) { OutputDebugStringW(pLine); }

void ZEVTraceWriterConsole::Write(const wchar_t* /*pScope*/, const wchar_t* pLine) { std::fputws(pLine, stdout); }

bool ZEVTraceWriterFile::Open(const wchar_t* pPath, bool append) {
  // Closed first, so that the same path can be opened anew and a failed attempt leaves no file
  // behind.
  Close();
  if (pPath != nullptr) m_path = pPath;
  if (!m_path) m_path = zev_get_exe_path() + L".log";

  if (const size_t separator = m_path->rfind(L'\\'); separator != std::wstring::npos) {
    zev_create_directory_tree(m_path->substr(0, separator));
  }
  m_file.reset(zev_file_open(m_path->c_str(), append ? L"ab" : L"wb"));
  if (!m_file) return false;

  // Only an empty file gets the mark. Appending one to earlier text would put a stray character in
  // its middle.
  if (_filelengthi64(_fileno(m_file.get())) == 0) {
    constexpr wchar_t kByteOrderMark[] = L"\uFEFF";
    Write(nullptr, kByteOrderMark);
    Flush();
  }
  return true;
}

void ZEVTraceWriterFile::Write(const wchar_t* /*pScope*/, const wchar_t* pLine) {
  // Counts characters without the terminator, so no NUL lands between lines.
  if (m_file) std::fwrite(pLine, sizeof(wchar_t), std::wcslen(pLine), m_file.get());
}

void ZEVTraceWriterFile::Flush() {
  if (m_file) std::fflush(m_file.get());
}

}  // namespace zev
