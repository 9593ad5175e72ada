// The data stream over a file descriptor of the C run-time.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/check.h"
#include "base/interface_impl.h"
#include "base/url_parser.h"
#include "zev/data_stream.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDataStreamFileImpl";
constexpr int kClosed = -1;

int OpenFlags(ZEV_STREAM_OPEN_MODE mode) {
  switch (mode) {
    case ZEV_STREAM_OPEN_WRITE: return _O_WRONLY | _O_CREAT | _O_TRUNC;
    case ZEV_STREAM_OPEN_READ_WRITE: return _O_RDWR | _O_CREAT | _O_TRUNC;
    case ZEV_STREAM_OPEN_APPEND: return _O_RDWR | _O_CREAT | _O_APPEND;
    default: return _O_RDONLY;
  }
}

std::optional<int> ShareFlag(ZEV_STREAM_SHARE_MODE mode) {
  switch (mode) {
    case ZEV_STREAM_SHARE_NONE: return _SH_DENYRW;
    case ZEV_STREAM_SHARE_READ: return _SH_DENYWR;
    case ZEV_STREAM_SHARE_WRITE: return _SH_DENYRD;
    case ZEV_STREAM_SHARE_ALL: return _SH_DENYNO;
  }
  return std::nullopt;
}

int Whence(ZEV_SEEK_ORIGIN origin) {
  switch (origin) {
    case ZEV_SEEK_CURRENT: return SEEK_CUR;
    case ZEV_SEEK_END: return SEEK_END;
    default: return SEEK_SET;
  }
}

// The run-time reports a count as an int.
unsigned TransferSize(size_t size) { return static_cast<unsigned>(std::min<size_t>(size, INT_MAX)); }

class ZEVDataStreamFileImpl final : public ZEVInterfaceImpl<ZEVDataStream> {
 public:
  ~ZEVDataStreamFileImpl() override { Close(); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDataStream>(this, iid, ppInterface);
  }

  ZEV_RESULT ZEV_CALL Open(const wchar_t* pFileUrl, ZEV_STREAM_OPEN_MODE openMode,
                           ZEV_STREAM_SHARE_MODE shareMode) override try {
    Close();
    ZEV_CHECK(pFileUrl != nullptr, ZEV_INVALID_POINTER, L"pFileUrl != NULL");
    const std::optional<ParsedUrl> url = ParseUrl(pFileUrl);
    return url ? OpenPath(url->path.c_str(), openMode, shareMode) : ZEV_INVALID_ARG;
  } catch (...) {
    return ZEVResultFromException();
  }

  // For a closed stream.
  ZEV_RESULT OpenPath(const wchar_t* pPath, ZEV_STREAM_OPEN_MODE openMode, ZEV_STREAM_SHARE_MODE shareMode) {
    const std::optional<int> share = ShareFlag(shareMode);
    if (!share) return ZEV_FAIL;
    // A child of the host process that inherited the handle would keep the file locked.
    m_iFileDescriptor = _wsopen(pPath, OpenFlags(openMode) | _O_BINARY | _O_NOINHERIT, *share, _S_IREAD | _S_IWRITE);
    return IsOpen() ? ZEV_OK : ZEV_FAIL;
  }

  ZEV_RESULT ZEV_CALL Close() override {
    if (!IsOpen()) return ZEV_OK;
    return _close(std::exchange(m_iFileDescriptor, kClosed)) == 0 ? ZEV_OK : ZEV_FAIL;
  }

  ZEV_RESULT ZEV_CALL Read(void* pData, size_t size, size_t* pRead) override {
    ZEV_CHECK(IsOpen(), ZEV_FILE_NOT_OPEN, L"Read() - File not open");
    if (size != 0) ZEV_CHECK_POINTER(pData);
    const int count = _read(m_iFileDescriptor, pData, TransferSize(size));
    if (pRead != nullptr) *pRead = static_cast<size_t>(count);
    if (count == 0) return ZEV_EOF;
    return count > 0 ? ZEV_OK : ZEV_FAIL;
  }

  ZEV_RESULT ZEV_CALL Write(const void* pData, size_t size, size_t* pWritten) override {
    ZEV_CHECK(IsOpen(), ZEV_FILE_NOT_OPEN, L"Write() - File not Open");
    if (size != 0) ZEV_CHECK_POINTER(pData);
    const size_t count = std::max(_write(m_iFileDescriptor, pData, TransferSize(size)), 0);
    if (pWritten != nullptr) *pWritten = count;
    return count == size ? ZEV_OK : ZEV_FAIL;
  }

  ZEV_RESULT ZEV_CALL Seek(ZEV_SEEK_ORIGIN origin, int64_t position, int64_t* pNewPosition) override {
    ZEV_CHECK(IsOpen(), ZEV_FILE_NOT_OPEN, L"Seek() - File not Open");
    const int64_t newPosition = _lseeki64(m_iFileDescriptor, position, Whence(origin));
    if (newPosition < 0) return ZEV_FAIL;
    if (pNewPosition != nullptr) *pNewPosition = newPosition;
    return ZEV_OK;
  }

  ZEV_RESULT ZEV_CALL GetPosition(int64_t* pPosition) override {
    ZEV_CHECK(pPosition != nullptr, ZEV_INVALID_POINTER, L"pPosition != NULL");
    ZEV_CHECK(IsOpen(), ZEV_FILE_NOT_OPEN, L"GetPosition() - File not Open");
    return Seek(ZEV_SEEK_CURRENT, 0, pPosition);
  }

  ZEV_RESULT ZEV_CALL GetSize(int64_t* pSize) override {
    ZEV_CHECK(pSize != nullptr, ZEV_INVALID_POINTER, L"pSize != NULL");
    ZEV_CHECK(IsOpen(), ZEV_FILE_NOT_OPEN, L"GetSize() - File not open");
    int64_t position = 0;
    int64_t size = 0;
    if (GetPosition(&position) != ZEV_OK || Seek(ZEV_SEEK_END, 0, &size) != ZEV_OK ||
        Seek(ZEV_SEEK_BEGIN, position, nullptr) != ZEV_OK) {
      return ZEV_FAIL;
    }
    *pSize = size;
    return ZEV_OK;
  }

  bool ZEV_CALL IsSeekable() override { return true; }

 private:
  bool IsOpen() const { return m_iFileDescriptor != kClosed; }

  int m_iFileDescriptor = kClosed;
};

}  // namespace

ZEV_RESULT ZEVOpenDataStream(const wchar_t* pUrl, ZEV_STREAM_OPEN_MODE openMode, ZEV_STREAM_SHARE_MODE shareMode,
                             ZEVDataStream** ppStream) noexcept try {
  ZEV_CHECK_POINTER(pUrl);
  const std::optional<ParsedUrl> url = ParseUrl(pUrl);
  if (!url) return ZEV_INVALID_ARG;
  if (!url->protocol.empty() && url->protocol != L"file") return ZEV_NOT_SUPPORTED;
  return ZEVOpenFileStream(url->path.c_str(), openMode, shareMode, ppStream);
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVOpenFileStream(const wchar_t* pPath, ZEV_STREAM_OPEN_MODE openMode, ZEV_STREAM_SHARE_MODE shareMode,
                             ZEVDataStream** ppStream) noexcept try {
  ZEV_CHECK_POINTER(pPath);
  ZEV_CHECK_POINTER(ppStream);
  auto pStream = ZEVMakeObject<ZEVDataStreamFileImpl>();
  const ZEV_RESULT result = pStream->OpenPath(pPath, openMode, shareMode);
  if (result == ZEV_OK) *ppStream = pStream.Detach();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
