#include "data/dump_impl.h"

#include <array>
#include <utility>

#include "base/check.h"
#include "base/os.h"
#include "base/text.h"

namespace zev {
namespace {

// By ZEV_SURFACE_FORMAT.
constexpr std::array kExtensions = {L"bin",   L"nv12", L"yv12", L"bgra", L"argb", L"rgba",
                                    L"gray8", L"yuv",  L"u8v8", L"yuy2", L"p010", L"rgba16"};

// Has no name in ZEV_DATA_TYPE, but other modules' data of this type is a buffer too.
constexpr int32_t kOtherBufferDataType = 2;

const SYSTEMTIME& SessionStart() {
  static const SYSTEMTIME start = [] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
  }();
  return start;
}

std::wstring SessionFolderName() {
  const SYSTEMTIME& start = SessionStart();
  return zev_format_wstring(L"%04d-%02d-%02d-%02d-%02d-%02d", start.wYear, start.wMonth, start.wDay, start.wHour,
                            start.wMinute, start.wSecond);
}

}  // namespace

ZEVDumpImpl::ZEVDumpImpl() { SessionStart(); }

ZEV_RESULT ZEVDumpImpl::SetDumpPath(const wchar_t* path) {
  return path != nullptr ? ChooseFolder(path, m_perSession) : ZEV_INVALID_ARG;
}

ZEV_RESULT ZEVDumpImpl::SetPerSessionDump(bool perSession) { return ChooseFolder(m_path.c_str(), perSession); }

ZEV_RESULT ZEVDumpImpl::ChooseFolder(const wchar_t* path, bool perSession) try {
  std::wstring folder = path;
  if (!folder.empty() && !folder.ends_with(L'\\')) folder += L'\\';
  if (perSession) folder += SessionFolderName() + L'\\';

  m_path = std::wstring(path);
  m_folder = std::move(folder);
  m_perSession = perSession;
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDumpImpl::OpenDumpStream(File* pFile, bool enable) try {
  if (!enable) pFile->pStream = nullptr;
  if (!enable || pFile->pStream) return ZEV_OK;

  if (!m_folderCreated && !m_folder.empty()) {
    if (!zev_create_directory_tree(m_folder)) return ZEV_FAIL;
    m_folderCreated = true;
  }
  return ZEVOpenFileStream((m_folder + pFile->name).c_str(), ZEV_STREAM_OPEN_WRITE, ZEV_STREAM_SHARE_READ,
                           pFile->pStream.Receive());
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDumpImpl::SetInputFileName(int32_t width, int32_t height, ZEV_SURFACE_FORMAT format,
                                         const wchar_t* extension) {
  return m_input.BuildFileName(L"input_", width, height, format, extension);
}

ZEV_RESULT ZEVDumpImpl::SetOutputFileName(int32_t width, int32_t height, ZEV_SURFACE_FORMAT format,
                                          const wchar_t* extension) {
  return m_output.BuildFileName(L"output_", width, height, format, extension);
}

ZEV_RESULT ZEVDumpImpl::File::BuildFileName(const wchar_t* prefix, int32_t width, int32_t height,
                                            ZEV_SURFACE_FORMAT format, const wchar_t* extension) try {
  name = prefix;
  if (static_cast<size_t>(format) >= kExtensions.size()) return ZEV_FAIL;
  if (format != ZEV_SURFACE_UNKNOWN || extension == nullptr) extension = kExtensions[format];
  name += zev_format_wstring(L"%dx%d.%s", width, height, extension);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDumpImpl::File::WriteToStream(const void* pBytes, size_t size) const {
  return pStream ? pStream->Write(pBytes, size, nullptr) : ZEV_OK;
}

ZEV_RESULT ZEVDumpImpl::File::DumpPlane(ZEVPlane* pPlane) const {
  const auto* pPixels = static_cast<const uint8_t*>(pPlane->GetNative());
  if (pPixels == nullptr) return ZEV_OK;

  const size_t pixelSize = pPlane->GetPixelSizeInBytes();
  const size_t pitch = pPlane->GetHPitch();
  pPixels += pitch * pPlane->GetOffsetY() + pixelSize * pPlane->GetOffsetX();
  ZEV_RESULT result = ZEV_OK;
  for (int32_t row = 0; row < pPlane->GetHeight() && result == ZEV_OK; ++row) {
    result = WriteToStream(pPixels + pitch * row, pixelSize * pPlane->GetWidth());
  }
  return result;
}

ZEV_RESULT ZEVDumpImpl::File::DumpSurface(ZEVSurface* pSurface) const {
  if (!pStream) return ZEV_OK;
  if (pSurface == nullptr) return ZEV_FAIL;

  ZEVDataPtr pCopy;
  ZEV_RESULT result = pSurface->Duplicate(ZEV_MEMORY_HOST, pCopy.Receive());
  if (result != ZEV_OK) return result;
  const ZEVSurfacePtr pHostSurface(pCopy);
  if (!pHostSurface) return ZEV_FAIL;

  for (int32_t i = 0; i < pHostSurface->GetPlanesCount() && result == ZEV_OK; ++i) {
    result = DumpPlane(pHostSurface->GetPlaneAt(i));
  }
  return result;
}

ZEV_RESULT ZEVDumpImpl::File::DumpBuffer(ZEVBuffer* pBuffer) const {
  if (!pStream) return ZEV_OK;
  if (pBuffer == nullptr) return ZEV_FAIL;
  if (pBuffer->GetMemoryType() == ZEV_MEMORY_HOST) return WriteToStream(pBuffer->GetNative(), pBuffer->GetSize());

  ZEVDataPtr pCopy;
  const ZEV_RESULT result = pBuffer->Duplicate(ZEV_MEMORY_HOST, pCopy.Receive());
  return result == ZEV_OK ? DumpData(pCopy) : result;
}

ZEV_RESULT ZEVDumpImpl::File::DumpData(ZEVData* pData) const {
  if (!pStream) return ZEV_OK;
  if (pData == nullptr) return ZEV_INVALID_POINTER;

  const int32_t type = pData->GetDataType();
  if (type == ZEV_DATA_SURFACE) return DumpSurface(ZEVSurfacePtr(pData));
  if (type == ZEV_DATA_BUFFER || type == kOtherBufferDataType) return DumpBuffer(ZEVBufferPtr(pData));
  return ZEV_INVALID_ARG;
}

}  // namespace zev
