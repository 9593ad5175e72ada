// Splits a file path at its last "\" or "/" and the last "." after that. A plain value.
#pragma once

#include <string>
#include <string_view>

namespace zev {

class ZEVFilePathParser {
 public:
  explicit ZEVFilePathParser(std::wstring_view path);
  virtual ~ZEVFilePathParser() = default;

  // Ends in a separator unless it is empty.
  std::wstring GetDirectory() const { return m_directory; }

  // Neither holds the dot between them.
  std::wstring GetFileName() const { return m_fileName; }
  std::wstring GetExtension() const { return m_extension; }

 private:
  std::wstring m_extension;
  std::wstring m_fileName;
  std::wstring m_directory;
};

}  // namespace zev
