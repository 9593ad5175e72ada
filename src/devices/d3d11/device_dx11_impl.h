// The Direct3D 11 device. Any thread, except that nothing may run beside Init. It holds the device lock whenever it
// uses the immediate context, and so must everybody else who does.
#pragma once

#include <d3d11.h>

#include <optional>
#include <string>

#include "base/com_ptr.h"
#include "devices/d3d/device_d3d_impl.h"
#include "zev/device_dx11.h"

namespace zev {

// Hands out a device that has no native device yet, with one reference.
ZEV_RESULT ZEVCreateDeviceDX11(ZEVContextEx* pContext, ZEVDeviceDX11** ppDevice) noexcept;

class ZEVDeviceDX11Impl : public ZEVDeviceD3DImpl_T<ZEVDeviceDX11> {
 public:
  explicit ZEVDeviceDX11Impl(ZEVContextEx* pContext);

  // ZEVDeviceDX11
  ZEV_RESULT ZEV_CALL InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo) override;
  ZEV_RESULT ZEV_CALL Init(ID3D11Device* pDevice, ZEV_DX_VERSION dxVersionRequired) override;
  ID3D11Device* ZEV_CALL GetDX11(ZEV_DX_VERSION dxVersionRequired) override;
  ZEV_RESULT ZEV_CALL CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, bool renderTarget,
                                          void** ppNative) override;
  const wchar_t* ZEV_CALL GetDescription() override { return m_description.c_str(); }

  // No reference is added.
  virtual ID3D11DeviceContext* ZEV_CALL GetImmediateContext() { return m_pImmediateContext.Get(); }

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
  ZEV_RESULT ZEV_CALL FlushQueue() override;

 private:
  class ResourceHolderInternal;

  bool HasTextures(const std::optional<bool>& known, DXGI_FORMAT format) const;
  DXGI_FORMAT FromZEVtoDX11SurfaceFormat(ZEV_SURFACE_FORMAT format) const;
  ZEV_RESULT PrepareDX11SurfaceDesc(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                    D3D11_TEXTURE2D_DESC* pDesc) const;

  ComPtr<ID3D11Device> m_pD3DDevice;
  ComPtr<ID3D11DeviceContext> m_pImmediateContext;
  ZEV_DX_VERSION m_supportedVersion = ZEV_DX11_0;
  std::optional<bool> m_hasNV12Textures = false;  // nothing when the question failed
  std::optional<bool> m_hasYUY2Textures = false;
  std::wstring m_description;
};

}  // namespace zev
