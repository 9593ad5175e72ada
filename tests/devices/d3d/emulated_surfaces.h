// Surfaces in host memory or on the emulated driver, for the tests of the Direct3D devices.
#pragma once

#include <d3d11.h>
#include <d3d9.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "base/com_ptr.h"
#include "devices/d3d/copy_table.h"
#include "emulator/control.h"
#include "support/driver_test.h"
#include "zev/context.h"

namespace zev::test {

enum class Kind { Host, D3D9, D3D9Ex, D3D11 };

inline void PrintTo(Kind kind, std::ostream* out) {
  constexpr const char* kNames[] = {"Host", "D3D9", "D3D9Ex", "D3D11"};
  *out << kNames[static_cast<int>(kind)];
}

// Adds a device of that kind to the context, unless it has one of that memory type.
class EmulatedSurfaces : public SurfaceSource {
 public:
  explicit EmulatedSurfaces(Kind kind, ZEVContextEx* pContext = nullptr) : SurfaceSource(TypeOf(kind), pContext) {
    if (Device() != nullptr) return;
    if (kind == Kind::D3D11) {
      EXPECT_EQ(ZEV_OK, Context()->InitDX11(nullptr, ZEV_DX11_0));
    } else {
      EXPECT_EQ(ZEV_OK, Context()->InitDX9(kind == Kind::D3D9 ? MakeD3D9Device().Get() : nullptr));
    }
  }

 private:
  static ZEV_MEMORY_TYPE TypeOf(Kind kind) {
    if (kind == Kind::Host) return ZEV_MEMORY_HOST;
    return kind == Kind::D3D11 ? ZEV_MEMORY_DX11 : ZEV_MEMORY_DX9;
  }

  // Direct3D allocates YUY2 in whole pairs of pixels, of which the record of an odd width counts the last one half.
  int32_t AllocatedWidth(ZEVSurfaceEx* pSurface) override {
    if (pSurface->GetMemoryType() == ZEV_MEMORY_HOST || pSurface->GetFormat() != ZEV_SURFACE_YUY2) {
      return SurfaceSource::AllocatedWidth(pSurface);
    }
    const auto memory = emulator::MemoryOf(static_cast<IUnknown*>(pSurface->GetSurfaceData()->native[0]), slice);
    return memory ? static_cast<int32_t>(memory->planes[0].width) : 0;
  }

  void VisitNative(void* pNative, const Visitor& visitor) override {
    const std::optional<emulator::SurfaceMemory> memory = emulator::MemoryOf(static_cast<IUnknown*>(pNative), slice);
    ASSERT_TRUE(memory);
    std::vector<PlaneMemory> planes;
    for (const emulator::Plane& plane : memory->planes) planes.push_back({plane.data, plane.pitch});
    visitor(planes);
  }

 public:
  uint32_t slice = 0;  // of the textures that Fill and Read are given
};

template <typename Native>
Native* NativeOf(ZEVSurface* pSurface) {
  return static_cast<Native*>(pSurface->GetPlaneAt(0)->GetNative());
}

// A texture as an application would make it: 32 x 16, not shared.
inline ComPtr<ID3D11Texture2D> MakeTexture(ID3D11Device* pDevice, DXGI_FORMAT format,
                                           const std::function<void(D3D11_TEXTURE2D_DESC&)>& adjust = {}) {
  D3D11_TEXTURE2D_DESC desc = {32, 16, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  if (adjust) adjust(desc);
  ComPtr<ID3D11Texture2D> pTexture;
  EXPECT_EQ(S_OK, pDevice->CreateTexture2D(&desc, nullptr, &pTexture));
  return pTexture;
}

// One argument of every recorded call of that name.
inline std::vector<int64_t> RecordedArguments(std::string_view call, const std::string& argument) {
  std::vector<int64_t> values;
  for (const emulator::Call& recorded : emulator::RecordedCalls(call))
    values.push_back(recorded.arguments.at(argument));
  return values;
}

}  // namespace zev::test
