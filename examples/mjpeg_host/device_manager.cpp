/*
 * Creates a Direct3D device, puts it into the matching device manager and returns the manager as a
 * plain IUnknown, the form in which a transform is given it. Both functions keep the same order:
 * device, manager, then ResetDevice with the token that came with that manager. A failure at any
 * step throws, and the ComPtr locals release what was made by then.
 */
#include "examples/mjpeg_host/device_manager.h"

#include <d3d11.h>
#include <d3d9.h>
#include <dxva2api.h>
#include <mfapi.h>

namespace example {

ComPtr<IUnknown> MakeD3D11Manager() {
  ComPtr<ID3D11Device> device;
  CHECK_STEP("there is no Direct3D 11 device with video support",
             D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr,
                               0, D3D11_SDK_VERSION, &device, nullptr, nullptr));

  // The decoder uses the device on a thread of its own.
  ComPtr<ID3D10Multithread> multithread;
  CHECK(device.As(&multithread));
  multithread->SetMultithreadProtected(TRUE);

  UINT token = 0;
  ComPtr<IMFDXGIDeviceManager> manager;
  CHECK(MFCreateDXGIDeviceManager(&token, &manager));
  CHECK(manager->ResetDevice(device.Get(), token));
  return manager.Get();
}

ComPtr<IUnknown> MakeD3D9Manager() {
  ComPtr<IDirect3D9Ex> direct3D;
  CHECK_STEP("there is no Direct3D 9Ex", Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3D));

  D3DPRESENT_PARAMETERS present = {.SwapEffect = D3DSWAPEFFECT_DISCARD, .Windowed = TRUE};
  // D3DCREATE_MULTITHREADED does for this device what the multithread protection does for the
  // Direct3D 11 one. D3DCREATE_FPU_PRESERVE keeps Direct3D from changing the calling thread's
  // floating-point precision.
  constexpr DWORD kFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
  ComPtr<IDirect3DDevice9Ex> device;
  CHECK_STEP("there is no Direct3D 9Ex device",
             direct3D->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetDesktopWindow(), kFlags, &present, nullptr,
                                      &device));

  UINT token = 0;
  ComPtr<IDirect3DDeviceManager9> manager;
  CHECK(DXVA2CreateDirect3DDeviceManager9(&token, &manager));
  CHECK(manager->ResetDevice(device.Get(), token));
  return manager.Get();
}

}  // namespace example
