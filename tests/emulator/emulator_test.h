// What the tests of the emulator itself share.
#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/driver_test.h"

namespace zev::emulator {

using Microsoft::WRL::ComPtr;

inline const auto kD3D9Nv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

// Whether exactly one misuse was reported since the last time, and what it says.
inline auto Says(const std::string& text) { return ::testing::ElementsAre(::testing::HasSubstr(text)); }

class EmulatorTest : public test::DriverTest {
 protected:
  EmulatorTest() { m_pDevice->GetImmediateContext(&m_pContext); }

  ComPtr<ID3D11Texture2D> MakeTexture(D3D11_TEXTURE2D_DESC description) {
    description.MipLevels = 1;
    description.SampleDesc.Count = 1;
    if (description.ArraySize == 0) description.ArraySize = 1;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, m_pDevice->CreateTexture2D(&description, nullptr, &texture));
    return texture;
  }

  // Gives plane n of a surface the value `first` + n.
  static void Paint(IUnknown* surface, uint8_t first, uint32_t slice = 0) {
    const SurfaceMemory memory = MemoryOf(surface, slice).value();
    for (const Plane& plane : memory.planes) std::memset(plane.data, first++, size_t{plane.pitch} * plane.height);
  }

  static uint8_t ByteAt(IUnknown* surface, size_t planeIndex, size_t x, size_t y) {
    const Plane plane = MemoryOf(surface).value().planes.at(planeIndex);
    return plane.data[y * plane.pitch + x];
  }

  ComPtr<ID3D11Device> m_pDevice = test::MakeD3D11Device();
  ComPtr<ID3D11DeviceContext> m_pContext;
};

}  // namespace zev::emulator
