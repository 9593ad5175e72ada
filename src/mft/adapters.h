// Finds the graphics adapters of the supported maker, and tells whether a device sits on one. Any thread.
#pragma once

#include "mft/platform.h"

namespace zev {

// Creates a device on the first such adapter that drives a display and takes feature level 11.0. Either out pointer may
// be null. DXGI_ERROR_NOT_FOUND when there is none.
HRESULT FindQORAdapter(ID3D11Device** ppDevice, ID3D11DeviceContext** ppContext) noexcept;

// The same for Direct3D 9Ex. D3DERR_NOTAVAILABLE when there is none.
HRESULT FindQORAdapterDX9(IDirect3DDevice9Ex** ppDevice) noexcept;

// False for null.
bool IsOnSupportedAdapter(ID3D11Device* pDevice) noexcept;
bool IsOnSupportedAdapter(IDirect3DDevice9* pDevice) noexcept;

}  // namespace zev
