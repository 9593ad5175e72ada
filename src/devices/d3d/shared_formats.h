// Which surfaces Direct3D 9Ex and Direct3D 11 may open of each other's. Any thread.
#pragma once

#include <d3d9.h>
#include <dxgi.h>

#include <algorithm>
#include <optional>

namespace zev {

// The run-times promise the two devices each other's shared surfaces in these formats only. Some drivers share
// NV12 or YUY2 as well, others open them and show garbage, so nothing else is tried.
struct SharedFormat {
  D3DFORMAT d3d9;
  DXGI_FORMAT dxgi;
};

inline constexpr SharedFormat kSharedFormats[] = {
    {D3DFMT_A8R8G8B8, DXGI_FORMAT_B8G8R8A8_UNORM},          {D3DFMT_X8R8G8B8, DXGI_FORMAT_B8G8R8X8_UNORM},
    {D3DFMT_A8B8G8R8, DXGI_FORMAT_R8G8B8A8_UNORM},          {D3DFMT_A2B10G10R10, DXGI_FORMAT_R10G10B10A2_UNORM},
    {D3DFMT_A16B16G16R16F, DXGI_FORMAT_R16G16B16A16_FLOAT},
};

constexpr bool IsSharedBetween9And11(D3DFORMAT format) {
  return std::ranges::find(kSharedFormats, format, &SharedFormat::d3d9) != std::end(kSharedFormats);
}

// The format in which Direct3D 9Ex opens a shared texture of Direct3D 11.
constexpr std::optional<D3DFORMAT> D3D9FormatOfShared(DXGI_FORMAT format) {
  const auto* found = std::ranges::find(kSharedFormats, format, &SharedFormat::dxgi);
  return found != std::end(kSharedFormats) ? std::optional(found->d3d9) : std::nullopt;
}

}  // namespace zev
