// The fixture of every test that reaches the emulated graphics driver, and devices to hand to the code under test.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <chrono>
#include <string>

#include "emulator/control.h"

namespace zev::test {

// Starts from a fresh driver, and fails the test on any misuse of it or any driver object left alive. The checks
// run in the destructor, so the members of a derived fixture may hold driver objects to the end.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() { emulator::Reset(); }

  ~DriverTest() override {
    EXPECT_TRUE(emulator::WaitForNoLiveObjects(std::chrono::seconds(5)))
        << "driver objects left alive: " << ::testing::PrintToString(emulator::LiveObjects());
    for (const std::string& misuse : emulator::TakeMisuse()) ADD_FAILURE() << "misuse of the driver: " << misuse;
    emulator::Reset();
  }
};

// Each of these makes a new device on the default adapter.

inline Microsoft::WRL::ComPtr<ID3D11Device> MakeD3D11Device() {
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  EXPECT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &device, nullptr, nullptr));
  return device;
}

inline constexpr DWORD kD3D9DeviceFlags =
    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;

inline D3DPRESENT_PARAMETERS WindowlessPresentation() {
  D3DPRESENT_PARAMETERS presentation = {};
  presentation.BackBufferWidth = 1;
  presentation.BackBufferHeight = 1;
  presentation.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentation.Windowed = TRUE;
  return presentation;
}

inline Microsoft::WRL::ComPtr<IDirect3DDevice9Ex> MakeD3D9ExDevice() {
  Microsoft::WRL::ComPtr<IDirect3D9Ex> direct3d;
  Microsoft::WRL::ComPtr<IDirect3DDevice9Ex> device;
  EXPECT_EQ(S_OK, Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3d));
  if (direct3d.Get() == nullptr) return device;
  D3DPRESENT_PARAMETERS presentation = WindowlessPresentation();
  EXPECT_EQ(S_OK, direct3d->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetDesktopWindow(), kD3D9DeviceFlags,
                                           &presentation, nullptr, &device));
  return device;
}

// A plain Direct3D 9 device, which shares nothing.
inline Microsoft::WRL::ComPtr<IDirect3DDevice9> MakeD3D9Device() {
  Microsoft::WRL::ComPtr<IDirect3D9> direct3d;
  Microsoft::WRL::ComPtr<IDirect3DDevice9> device;
  *direct3d.GetAddressOf() = Direct3DCreate9(D3D_SDK_VERSION);
  EXPECT_NE(nullptr, direct3d.Get());
  if (direct3d.Get() == nullptr) return device;
  D3DPRESENT_PARAMETERS presentation = WindowlessPresentation();
  EXPECT_EQ(S_OK, direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetDesktopWindow(), kD3D9DeviceFlags,
                                         &presentation, &device));
  return device;
}

}  // namespace zev::test
