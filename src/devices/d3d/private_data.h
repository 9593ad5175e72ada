// Reads what the framework keeps in the private data of Direct3D objects. Any thread.
#pragma once

#include <d3d11.h>
#include <d3d9.h>

#include <cstdint>

#include "zev/device_dx11.h"
#include "zev/device_dx9.h"

namespace zev {

// Null for a surface that cannot be shared. Shared handles have 32 bits in a 64-bit process too.
inline HANDLE GetSharedHandle(IDirect3DSurface9* pSurface) {
  uint32_t handle = 0;
  DWORD size = sizeof(handle);
  return SUCCEEDED(pSurface->GetPrivateData(ZEVSharedHandleGUID, &handle, &size)) ? ULongToHandle(handle) : nullptr;
}

inline HRESULT SetSharedHandle(IDirect3DSurface9* pSurface, HANDLE sharedHandle) {
  const uint32_t handle = HandleToULong(sharedHandle);
  return pSurface->SetPrivateData(ZEVSharedHandleGUID, &handle, sizeof(handle), 0);
}

// The subresource of the texture that is meant: 0 unless its owner said otherwise.
inline uint32_t GetArraySlice(ID3D11Texture2D* pTexture) {
  uint32_t slice = 0;
  UINT size = sizeof(slice);
  return SUCCEEDED(pTexture->GetPrivateData(ZEVGetArraySliceGUID(), &size, &slice)) ? slice : 0;
}

}  // namespace zev
