// The export of the stand-in for d3d11.dll.
#include "emulator/entry_points.h"

// Passes every argument on unchanged and returns the emulator's HRESULT as it is. C linkage keeps
// C++ mangling off the exported name, by which importers look it up.
extern "C" __declspec(dllexport) HRESULT WINAPI
    D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                      const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                      D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
  return zev::emulator::CreateD3D11Device(adapter, driverType, software, flags, levels, levelCount, sdkVersion, device,
                                          level, context);
}
