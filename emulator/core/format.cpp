/*
 * Looks up a pixel format by its DXGI or Direct3D 9 number in one constant table, and answers
 * whether a format can be decoded into, shared between the two APIs or given a certain size. Both
 * public lookups run the same search and differ only in the column they compare. What they return
 * points into the static table, so it stays valid for the whole run, is never freed, and is the
 * same address for each lookup of one format.
 */
#include "emulator/core/format.h"

#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>

#include <algorithm>
#include <iterator>

namespace zev::emulator {
namespace {

constexpr uint32_t kNv12 = MAKEFOURCC('N', 'V', '1', '2');
constexpr uint32_t kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr uint32_t kI420 = MAKEFOURCC('I', '4', '2', '0');
constexpr uint32_t kMaxDimension = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;

constexpr Format Packed(uint32_t dxgi, uint32_t d3d9, uint32_t family, uint32_t pixelSize) {
  return {dxgi, d3d9, family, Layout::Packed, pixelSize};
}

// A nonzero number occurs once in its column, so a lookup has one possible answer; zero may
// repeat. Formats with equal `family` can be copied into each other: B8G8R8A8_UNORM and its SRGB
// form share a typeless family, while B8G8R8X8_UNORM has another.
constexpr Format kFormats[] = {
    {DXGI_FORMAT_NV12, kNv12, DXGI_FORMAT_NV12, Layout::SemiPlanar, 1},
    {DXGI_FORMAT_YUY2, kYuy2, DXGI_FORMAT_YUY2, Layout::PackedPairs, 2},
    {DXGI_FORMAT_P010, 0, DXGI_FORMAT_P010, Layout::SemiPlanar, 2},
    {0, kI420, kI420, Layout::Planar, 1},  // a code that DXGI does not have

    Packed(DXGI_FORMAT_B8G8R8A8_UNORM, D3DFMT_A8R8G8B8, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 0, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_B8G8R8A8_TYPELESS, 0, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_B8G8R8X8_UNORM, D3DFMT_X8R8G8B8, DXGI_FORMAT_B8G8R8X8_TYPELESS, 4),
    Packed(DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 0, DXGI_FORMAT_B8G8R8X8_TYPELESS, 4),
    Packed(DXGI_FORMAT_B8G8R8X8_TYPELESS, 0, DXGI_FORMAT_B8G8R8X8_TYPELESS, 4),

    Packed(DXGI_FORMAT_R8G8B8A8_UNORM, 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_R8G8B8A8_UINT, 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_R8G8B8A8_SNORM, 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4),
    Packed(DXGI_FORMAT_R8G8B8A8_SINT, 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4),

    Packed(DXGI_FORMAT_R16G16B16A16_FLOAT, 0, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8),
    Packed(DXGI_FORMAT_R16G16B16A16_UNORM, 0, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8),
    Packed(DXGI_FORMAT_R16G16B16A16_UINT, 0, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8),
    Packed(DXGI_FORMAT_R16G16B16A16_SNORM, 0, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8),
    Packed(DXGI_FORMAT_R16G16B16A16_SINT, 0, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8),

    Packed(DXGI_FORMAT_R8_UNORM, 0, DXGI_FORMAT_R8_TYPELESS, 1),
    Packed(DXGI_FORMAT_R8G8_UNORM, 0, DXGI_FORMAT_R8G8_TYPELESS, 2),
    Packed(DXGI_FORMAT_B5G6R5_UNORM, D3DFMT_R5G6B5, DXGI_FORMAT_B5G6R5_UNORM, 2),
    Packed(DXGI_FORMAT_A8_UNORM, D3DFMT_A8, DXGI_FORMAT_A8_UNORM, 1),
    Packed(0, D3DFMT_L8, 0, 1),
    Packed(0, D3DFMT_A8L8, 0, 2),
    Packed(0, D3DFMT_V8U8, 0, 2),
};

// Without the test for zero, a search for 0 would hit the first row that lacks a number: P010 in
// the Direct3D 9 column, I420 in the DXGI one.
const Format* Find(uint32_t number, uint32_t Format::*numbering) {
  const auto* found = std::ranges::find(kFormats, number, numbering);
  return number != 0 && found != std::end(kFormats) ? found : nullptr;
}

}  // namespace

// P010 is not among them: its Direct3D 9 number is 0.
bool Format::IsDecodeTarget() const { return d3d9 == kNv12 || d3d9 == kYuy2; }

// Goes by the exact DXGI number and not by the family, so B8G8R8A8_UNORM passes and its SRGB form
// does not.
bool Format::IsSharedBetween9And11() const {
  constexpr uint32_t kShared[] = {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM,
                                  DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT};
  return std::ranges::find(kShared, dxgi) != std::end(kShared);
}

bool Format::AllowsSize(uint32_t width, uint32_t height) const {
  // Zero needs its own test because 0 is a multiple of every block size and would pass the next
  // line. There, NV12 with its blocks of 2x2 takes 1920x1080 but not 1920x1081, which YUY2 with
  // blocks of 2x1 does take.
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
  return width % BlockWidth() == 0 && height % BlockHeight() == 0;
}

const Format* FindDxgiFormat(uint32_t dxgi) { return Find(dxgi, &Format::dxgi); }

const Format* FindD3D9Format(uint32_t d3d9) { return Find(d3d9, &Format::d3d9); }

}  // namespace zev::emulator
