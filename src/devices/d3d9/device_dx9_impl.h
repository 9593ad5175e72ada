// The Direct3D 9 device. Any thread, except that nothing may run beside Init. It takes no lock around its calls into
// Direct3D: a device of its own is created multithreaded, and whoever hands one over uses Lock and Unlock.
#pragma once

#include <d3d9.h>

#include <string>

#include "base/com_ptr.h"
#include "devices/d3d/device_d3d_impl.h"
#include "zev/device_dx9.h"

namespace zev {

// Hands out a device that has no native device yet, with one reference.
ZEV_RESULT ZEVCreateDeviceDX9(ZEVContextEx* pContext, ZEVDeviceDX9** ppDevice) noexcept;

class ZEVDeviceDX9Impl : public ZEVDeviceD3DImpl_T<ZEVDeviceDX9> {
 public:
  explicit ZEVDeviceDX9Impl(ZEVContextEx* pContext);
  ~ZEVDeviceDX9Impl() override;

  // ZEVDeviceDX9
  ZEV_RESULT ZEV_CALL InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo) override;
  ZEV_RESULT ZEV_CALL Init(IDirect3DDevice9* pDevice) override;
  IDirect3DDevice9* ZEV_CALL GetDX9(ZEV_DX_VERSION version) override;
  ZEV_RESULT ZEV_CALL CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, bool renderTarget,
                                          void** ppNative) override;
  const wchar_t* ZEV_CALL GetDescription() override { return m_Description.c_str(); }

  // With a shared handle, opens that resource as a BGRA texture; `ppTexture`, which may be null, then receives it.
  virtual ZEV_RESULT ZEV_CALL CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                  bool renderTarget, HANDLE sharedHandle, IDirect3DSurface9** ppSurface,
                                                  IDirect3DTexture9** ppTexture);

  // ZEVDevice
  ZEV_RESULT ZEV_CALL CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                    ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t hPitch,
                                         void* pData, ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                        int32_t srcX, int32_t srcY, int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool read, bool write, ResourceHolder** ppHolder) override;
  ZEV_RESULT ZEV_CALL InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool readOnly,
                                     ResourceHolder** ppHolder) override;
  ZEV_RESULT ZEV_CALL FinishQueue() override;

 private:
  ComPtr<IDirect3DDevice9> m_pD3DDevice;
  ComPtr<IDirect3DDevice9Ex> m_pD3DDeviceEx;  // the same device; null when it is a plain one, which shares nothing
  std::wstring m_Description;
};

}  // namespace zev
