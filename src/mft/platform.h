// Media Foundation's headers, and the few of its declarations that MinGW-w64 lacks.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>
#include <dxva2api.h>
#include <evr.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <opmapi.h>

namespace zev {

// Inside the namespace, these hide the toolchain's own should a later version bring them.
inline constexpr GUID IID_IMFRealTimeClientEx = {
    0x03910848, 0xAB16, 0x4611, {0xB1, 0x00, 0x17, 0xB8, 0x8A, 0xE2, 0xF2, 0x48}};
// An inline constexpr variable is one object for the whole program, however many files include
// this header, and needs no GUID library at link time.
inline constexpr GUID IID_IMFQualityAdvise = {
    0xEC15E2E9, 0xE36B, 0x4F7C, {0x87, 0x58, 0x77, 0xD4, 0x52, 0xEF, 0x4C, 0xE7}};
inline constexpr GUID IID_IOPMVideoOutput = {
    0x0A15159D, 0x41C7, 0x4456, {0x93, 0xE1, 0x28, 0x4C, 0xD6, 0x1D, 0x4E, 0x8D}};
inline constexpr GUID CLSID_EnhancedVideoRenderer = {
    0xFA10746C, 0x9B63, 0x4B6C, {0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56}};
inline constexpr GUID MFT_ENUM_HARDWARE_VENDOR_ID_Attribute = {
    0x3AECB0CC, 0x035B, 0x4BCC, {0x81, 0x85, 0x2B, 0x8D, 0x55, 0x1E, 0xF3, 0xAF}};

// The order, signatures and calling convention of these methods are the binary contract: callers
// reach them by their position after the three of IUnknown. Do not reorder or insert any. No uuid
// is attached to the struct, so QueryInterface has to compare with IID_IMFRealTimeClientEx.
struct IMFRealTimeClientEx : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterThreadsEx(DWORD* pTaskIndex, LPCWSTR className, LONG basePriority) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterThreads() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkQueueEx(DWORD workQueueId, LONG basePriority) = 0;
};

// The same holds here: SetDropMode must stay the first slot after IUnknown and DropTime the fifth.
// The matching id is IID_IMFQualityAdvise.
struct IMFQualityAdvise : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetDropMode(MF_QUALITY_DROP_MODE mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetQualityLevel(MF_QUALITY_LEVEL level) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDropMode(MF_QUALITY_DROP_MODE* pMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetQualityLevel(MF_QUALITY_LEVEL* pLevel) = 0;
  virtual HRESULT STDMETHODCALLTYPE DropTime(LONGLONG amountToDrop) = 0;
};

}  // namespace zev
