// The pixel formats of the emulated driver, under their Direct3D 9 and DXGI numbers.
#pragma once

#include <cstdint>

namespace zev::emulator {

enum class Layout {
  Packed,
  PackedPairs,  // two pixels share their chroma: YUY2
  SemiPlanar,   // luma, then interleaved chroma of half the size
  Planar,       // luma, then two chroma planes of half the size and pitch
};

struct Format {
  uint32_t dxgi;    // 0: Direct3D 11 does not have it
  uint32_t d3d9;    // 0: Direct3D 9 does not have it
  uint32_t family;  // Direct3D 11 copies only within a family
  Layout layout;
  uint32_t pixelSize;  // bytes in the first plane

  [[nodiscard]] bool IsSubsampledVertically() const { return layout == Layout::SemiPlanar || layout == Layout::Planar; }
  [[nodiscard]] bool IsYuv() const { return layout != Layout::Packed; }
  [[nodiscard]] bool IsDecodeTarget() const;
  // NV12, YUY2 and P010, for which Direct3D 11 leaves more to the driver than for other formats.
  [[nodiscard]] bool IsVideo() const { return layout == Layout::SemiPlanar || layout == Layout::PackedPairs; }
  // One of the few formats in which Direct3D 9Ex and 11 open each other's surfaces.
  [[nodiscard]] bool IsSharedBetween9And11() const;

  // The pixels that share their chroma, across and down. A size, a region or an offset never splits them.
  [[nodiscard]] uint32_t BlockWidth() const { return layout == Layout::Packed ? 1 : 2; }
  [[nodiscard]] uint32_t BlockHeight() const { return IsSubsampledVertically() ? 2 : 1; }
  [[nodiscard]] bool AllowsSize(uint32_t width, uint32_t height) const;
};

// Null for a format that the driver does not have.
const Format* FindDxgiFormat(uint32_t dxgi);
const Format* FindD3D9Format(uint32_t d3d9);

}  // namespace zev::emulator
