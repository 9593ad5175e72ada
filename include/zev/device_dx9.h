// The device of Direct3D 9 surfaces. Any thread, once it is initialised.
#pragma once

#include <cstdint>

#include "zev/adapter_info.h"
#include "zev/context.h"
#include "zev/device.h"

namespace zev {

// The private-data key under which a shareable IDirect3DSurface9 carries its shared handle, as 4 bytes.
inline constexpr GUID ZEVSharedHandleGUID = {
    0xBF7E044F, 0x84C5, 0x4386, {0x9B, 0xA0, 0xC6, 0xBA, 0xCD, 0x8A, 0x79, 0x3D}};

class ZEVDeviceDX9 : public virtual ZEVDevice {
 public:
  static constexpr GUID kIID = {0x2FE198E8, 0xA014, 0x4582, {0xA4, 0x95, 0xB0, 0xC4, 0x9E, 0xE2, 0x1B, 0xC4}};

  // Creates a Direct3D 9Ex device on that adapter; null means the default adapter.
  virtual ZEV_RESULT ZEV_CALL InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo) = 0;

  // Adopts the device; null creates one on the default adapter.
  virtual ZEV_RESULT ZEV_CALL Init(IDirect3DDevice9* pDevice) = 0;

  // The IDirect3DDevice9 for ZEV_DX9, the IDirect3DDevice9Ex (if it is one) for ZEV_DX9_EX. No reference is added.
  virtual IDirect3DDevice9* ZEV_CALL GetDX9(ZEV_DX_VERSION version) = 0;

  // An IDirect3DSurface9 outside the pool, with one reference that ReleaseNativeSurface drops.
  virtual ZEV_RESULT ZEV_CALL CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                  bool renderTarget, void** ppNative) = 0;
  virtual ZEV_RESULT ZEV_CALL ReleaseNativeSurface(void* pNative) = 0;

  // The adapter's description, owned by the device; empty before Init.
  virtual const wchar_t* ZEV_CALL GetDescription() = 0;
};

using ZEVDeviceDX9Ptr = ZEVInterfacePtr_T<ZEVDeviceDX9>;

}  // namespace zev
