// The exports of the stand-in for dxva2.dll.
#include "emulator/entry_points.h"

extern "C" {

__declspec(dllexport) HRESULT WINAPI DXVA2CreateVideoService(IDirect3DDevice9* device, REFIID riid, void** service) {
  return zev::emulator::CreateVideoService(device, riid, service);
}

__declspec(dllexport) HRESULT WINAPI
    DXVA2CreateDirect3DDeviceManager9(UINT* resetToken, IDirect3DDeviceManager9** manager) {
  return zev::emulator::CreateDeviceManager(resetToken, manager);
}

}  // extern "C"
