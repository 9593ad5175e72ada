// The record in which a device describes the native planes of one surface. It has no lock: one thread at a time.
#pragma once

#include <array>

#include "zev/device.h"
#include "zev/surface_format.h"

namespace zev {

// The record holds its device, but not its memory: that goes back through ZEVDevice::ReleaseSurface.
struct ZEVSurfaceData {
  static constexpr int32_t kMaxPlanes = 4;

  std::array<int32_t, kMaxPlanes> pPlanesWidth{};   // as allocated, in pixels of that plane
  std::array<int32_t, kMaxPlanes> pPlanesHeight{};  // as allocated, in rows
  std::array<int32_t, kMaxPlanes> pitch{};          // in bytes; 0 when the native object keeps it to itself
  std::array<void*, kMaxPlanes> native{};           // a host address, a Direct3D surface or texture, an OpenCL image
  std::array<int32_t, kMaxPlanes> extra{};
  ZEVDevicePtr pDevice;
  ZEV_SURFACE_FORMAT format = ZEV_SURFACE_UNKNOWN;

  // The plane's pitch, or the length of its rows when it has none.
  int32_t RowPitch(int32_t plane) const noexcept {
    return pitch[plane] != 0 ? pitch[plane] : ZEVSurfaceGetPlanePixelSize(format, plane) * pPlanesWidth[plane];
  }

  // Whether no value is negative and the region, once rounded for each plane, lies inside that plane.
  bool Contains(int32_t x, int32_t y, int32_t width, int32_t height) const noexcept;

  // Forgets the memory and lets go of the device. The extra words stay.
  void Reset() noexcept;
};

static_assert(sizeof(void*) != 4 || sizeof(ZEVSurfaceData) == 88);

}  // namespace zev
