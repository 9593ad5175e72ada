// The device of Direct3D 11 textures. Any thread, once it is initialised.
#pragma once

#include <cstdint>

#include "zev/adapter_info.h"
#include "zev/context.h"
#include "zev/device.h"

namespace zev {

// The private-data key under which a texture array carries the index of the slice that is meant, as 4 bytes. Whoever
// hands an array to the framework sets it; without it, slice 0 is meant.
inline const GUID& ZEVGetArraySliceGUID() {
  static constexpr GUID kKey = {0x28115527, 0xE7C3, 0x4B66, {0x99, 0xD3, 0x4F, 0x2A, 0xE6, 0xB4, 0x7F, 0xAF}};
  return kKey;
}

class ZEVDeviceDX11 : public virtual ZEVDevice {
 public:
  static constexpr GUID kIID = {0x1C42D9E6, 0x7EDB, 0x4E7B, {0xA4, 0xBA, 0x78, 0x9D, 0x5B, 0x5B, 0xB8, 0xEB}};

  // Creates a device on that adapter; null, or an adapter that is not there, means the default adapter.
  virtual ZEV_RESULT ZEV_CALL InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo) = 0;

  // Adopts the device if Windows has that version (ZEV_DX11_0 or ZEV_DX11_1); null creates one on the default adapter.
  virtual ZEV_RESULT ZEV_CALL Init(ID3D11Device* pDevice, ZEV_DX_VERSION dxVersionRequired) = 0;

  // Null unless Windows has that version. No reference is added.
  virtual ID3D11Device* ZEV_CALL GetDX11(ZEV_DX_VERSION dxVersionRequired) = 0;

  // An ID3D11Texture2D outside the pool, with one reference that ReleaseNativeSurface drops.
  virtual ZEV_RESULT ZEV_CALL CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                  bool renderTarget, void** ppNative) = 0;
  virtual ZEV_RESULT ZEV_CALL ReleaseNativeSurface(void* pNative) = 0;

  // The adapter's description, owned by the device; empty before Init.
  virtual const wchar_t* ZEV_CALL GetDescription() = 0;
};

using ZEVDeviceDX11Ptr = ZEVInterfacePtr_T<ZEVDeviceDX11>;

}  // namespace zev
