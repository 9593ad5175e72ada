/*
 * Cuts off the directory first and looks for a dot only in the rest, so "a.b\c" has no extension.
 */
#include "base/file_path_parser.h"

namespace zev {

ZEVFilePathParser::ZEVFilePathParser(std::wstring_view path) {
  if (const size_t separator = path.find_last_of(L"\\/"); separator != path.npos) {
    m_directory = path.substr(0, separator);
    if (!m_directory.empty() && !m_directory.ends_with(L'\\') && !m_directory.ends_with(L'/')) m_directory += L'\\';
    path.remove_prefix(separator + 1);
  }

  const size_t dot = path.rfind(L'.');
  // Without a dot, npos takes the whole rest.
  m_fileName = path.substr(0, dot);
  if (dot != path.npos) m_extension = path.substr(dot + 1);
}

}  // namespace zev
