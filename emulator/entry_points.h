// What the exports of the stand-in DLLs call in the core, with the same arguments. For any thread.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>
#include <dxva2api.h>

#include "emulator/export.h"

namespace zev::emulator {

ZEV_EMULATOR_API HRESULT CreateDxgiFactory(REFIID iid, void** factory);

ZEV_EMULATOR_API HRESULT CreateD3D11Device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                           UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                           UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                           ID3D11DeviceContext** context);

ZEV_EMULATOR_API IDirect3D9* CreateDirect3D9(UINT sdkVersion);
ZEV_EMULATOR_API HRESULT CreateDirect3D9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d);

ZEV_EMULATOR_API HRESULT CreateVideoService(IDirect3DDevice9* device, REFIID iid, void** service);
ZEV_EMULATOR_API HRESULT CreateDeviceManager(UINT* resetToken, IDirect3DDeviceManager9** manager);

}  // namespace zev::emulator
