// Where trace lines go. The trace calls its writers one at a time, under its lock. A writer that fails says nothing.
#pragma once

#include <optional>
#include <string>

#include "base/os.h"

namespace zev {

class ZEVTraceWriter {
 public:
  virtual ~ZEVTraceWriter() = default;
  virtual void Write(const wchar_t* pScope, const wchar_t* pLine) = 0;
  virtual void Flush() {}
};

class ZEVTraceWriterDebugOutput final : public ZEVTraceWriter {
 public:
  void Write(const wchar_t* pScope, const wchar_t* pLine) override;
};

class ZEVTraceWriterConsole final : public ZEVTraceWriter {
 public:
  void Write(const wchar_t* pScope, const wchar_t* pLine) override;
};

// Writes UTF-16 with a byte-order mark.
class ZEVTraceWriterFile final : public ZEVTraceWriter {
 public:
  // A null path stands for the previous one, which at first is the executable's with ".log".
  bool Open(const wchar_t* pPath, bool append);
  void Close() { m_file.reset(); }

  void Write(const wchar_t* pScope, const wchar_t* pLine) override;
  void Flush() override;

 private:
  std::optional<std::wstring> m_path;
  UniqueFile m_file;
};

}  // namespace zev
