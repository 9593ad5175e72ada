// The exports of the stand-in for dxgi.dll.
#include "emulator/entry_points.h"

extern "C" {

__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory) {
  return zev::emulator::CreateDxgiFactory(riid, factory);
}

__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(REFIID riid, void** factory) {
  return zev::emulator::CreateDxgiFactory(riid, factory);
}

}  // extern "C"
