// A mix-in that writes a component's input and output to raw files. One thread at a time. Nothing here traces.
#pragma once

#include <string>

#include "zev/buffer.h"
#include "zev/data_stream.h"
#include "zev/dump.h"
#include "zev/surface.h"

namespace zev {

// The component supplies the reference count and QueryInterface.
class ZEVDumpImpl : public virtual ZEVDump {
 public:
  ZEVDumpImpl();

  const wchar_t* ZEV_CALL GetDumpPath() override { return m_folder.c_str(); }
  ZEV_RESULT ZEV_CALL SetDumpPath(const wchar_t* path) override;
  bool ZEV_CALL IsInputDumpEnabled() override { return m_input.pStream != nullptr; }
  ZEV_RESULT ZEV_CALL EnableInputDump(bool enable) override { return OpenDumpStream(&m_input, enable); }
  bool ZEV_CALL IsOutputDumpEnabled() override { return m_output.pStream != nullptr; }
  ZEV_RESULT ZEV_CALL EnableOutputDump(bool enable) override { return OpenDumpStream(&m_output, enable); }
  bool ZEV_CALL GetPerSessionDump() override { return m_perSession; }
  ZEV_RESULT ZEV_CALL SetPerSessionDump(bool perSession) override;

  // Names the file for the next time its dump is enabled, such as "input_1920x1080.nv12". `extension` may be null, and
  // counts only for ZEV_SURFACE_UNKNOWN.
  ZEV_RESULT SetInputFileName(int32_t width, int32_t height, ZEV_SURFACE_FORMAT format, const wchar_t* extension);
  ZEV_RESULT SetOutputFileName(int32_t width, int32_t height, ZEV_SURFACE_FORMAT format, const wchar_t* extension);

  // Each appends to its file: a buffer's bytes, or a surface's visible rows, plane after plane. While that dump is off
  // they do nothing and answer ZEV_OK.
  ZEV_RESULT DumpInputRaw(const void* pBytes, size_t size) { return m_input.WriteToStream(pBytes, size); }
  ZEV_RESULT DumpOutputRaw(const void* pBytes, size_t size) { return m_output.WriteToStream(pBytes, size); }
  ZEV_RESULT DumpInputSurface(ZEVSurface* pSurface) { return m_input.DumpSurface(pSurface); }
  ZEV_RESULT DumpOutputSurface(ZEVSurface* pSurface) { return m_output.DumpSurface(pSurface); }
  ZEV_RESULT DumpInputBuffer(ZEVBuffer* pBuffer) { return m_input.DumpBuffer(pBuffer); }
  ZEV_RESULT DumpOutputBuffer(ZEVBuffer* pBuffer) { return m_output.DumpBuffer(pBuffer); }
  ZEV_RESULT DumpInputData(ZEVData* pData) { return m_input.DumpData(pData); }
  ZEV_RESULT DumpOutputData(ZEVData* pData) { return m_output.DumpData(pData); }

 private:
  struct File {
    ZEV_RESULT BuildFileName(const wchar_t* prefix, int32_t width, int32_t height, ZEV_SURFACE_FORMAT format,
                             const wchar_t* extension);
    ZEV_RESULT WriteToStream(const void* pBytes, size_t size) const;
    ZEV_RESULT DumpPlane(ZEVPlane* pPlane) const;
    ZEV_RESULT DumpSurface(ZEVSurface* pSurface) const;
    ZEV_RESULT DumpBuffer(ZEVBuffer* pBuffer) const;
    ZEV_RESULT DumpData(ZEVData* pData) const;

    std::wstring name;         // without the folder
    ZEVDataStreamPtr pStream;  // null while this dump is off
  };

  ZEV_RESULT ChooseFolder(const wchar_t* path, bool perSession);
  ZEV_RESULT OpenDumpStream(File* pFile, bool enable);

  std::wstring m_path;    // as the host gave it
  std::wstring m_folder;  // empty, or ends with a backslash
  bool m_perSession = false;
  bool m_folderCreated = false;
  File m_input;
  File m_output;
};

}  // namespace zev
