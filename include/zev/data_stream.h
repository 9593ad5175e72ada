// A counted byte stream over a file. It has no lock: one owner uses it at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/interface.h"

namespace zev {

enum ZEV_STREAM_OPEN_MODE : int32_t {
  ZEV_STREAM_OPEN_READ = 0,
  ZEV_STREAM_OPEN_WRITE = 1,       // creates or truncates
  ZEV_STREAM_OPEN_READ_WRITE = 2,  // creates or truncates
  ZEV_STREAM_OPEN_APPEND = 3,      // creates; reads anywhere, writes at the end
};

// What others may do with the file meanwhile.
enum ZEV_STREAM_SHARE_MODE : int32_t {
  ZEV_STREAM_SHARE_NONE = 0,
  ZEV_STREAM_SHARE_READ = 1,
  ZEV_STREAM_SHARE_WRITE = 2,
  ZEV_STREAM_SHARE_ALL = 3,
};

enum ZEV_SEEK_ORIGIN : int32_t {
  ZEV_SEEK_BEGIN = 0,
  ZEV_SEEK_CURRENT = 1,
  ZEV_SEEK_END = 2,
};

class ZEVDataStream : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xDB08FE70, 0xB743, 0x4C26, {0xB2, 0x77, 0xA5, 0xC8, 0xE8, 0x14, 0xDA, 0x04}};

  virtual ZEV_RESULT ZEV_CALL Open(const wchar_t* pFileUrl, ZEV_STREAM_OPEN_MODE openMode,
                                   ZEV_STREAM_SHARE_MODE shareMode) = 0;
  virtual ZEV_RESULT ZEV_CALL Close() = 0;

  // The counts and the new position are optional. Reading nothing is ZEV_EOF; writing less than all is ZEV_FAIL.
  virtual ZEV_RESULT ZEV_CALL Read(void* pData, size_t size, size_t* pRead) = 0;
  virtual ZEV_RESULT ZEV_CALL Write(const void* pData, size_t size, size_t* pWritten) = 0;
  virtual ZEV_RESULT ZEV_CALL Seek(ZEV_SEEK_ORIGIN origin, int64_t position, int64_t* pNewPosition) = 0;
  virtual ZEV_RESULT ZEV_CALL GetPosition(int64_t* pPosition) = 0;
  virtual ZEV_RESULT ZEV_CALL GetSize(int64_t* pSize) = 0;
  virtual bool ZEV_CALL IsSeekable() = 0;
};
using ZEVDataStreamPtr = ZEVInterfacePtr_T<ZEVDataStream>;

// Opens a "file" URL, or one without a protocol. "%", "?" and "/" have their meaning in URLs, so this is not for paths.
// *ppStream is written only on success.
ZEV_RESULT ZEVOpenDataStream(const wchar_t* pUrl, ZEV_STREAM_OPEN_MODE openMode, ZEV_STREAM_SHARE_MODE shareMode,
                             ZEVDataStream** ppStream) noexcept;

// The same for a path, which is taken literally.
ZEV_RESULT ZEVOpenFileStream(const wchar_t* pPath, ZEV_STREAM_OPEN_MODE openMode, ZEV_STREAM_SHARE_MODE shareMode,
                             ZEVDataStream** ppStream) noexcept;

}  // namespace zev
