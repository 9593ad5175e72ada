// The exports of the stand-in for d3d9.dll.
#include "emulator/entry_points.h"

extern "C" {

__declspec(dllexport) IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  return zev::emulator::CreateDirect3D9(sdkVersion);
}

__declspec(dllexport) HRESULT WINAPI Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d) {
  return zev::emulator::CreateDirect3D9Ex(sdkVersion, direct3d);
}

}  // extern "C"
