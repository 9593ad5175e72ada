/*
 * Checks whether a region lies inside every plane of a surface record, and resets records.
 */
#include "zev/surface_data.h"

namespace zev {
namespace {

// The scaled values are read as unsigned: INT32_MAX rounds up to 2^31.
bool Fits(int32_t origin, int32_t size, int32_t limit) {
  return int64_t{static_cast<uint32_t>(origin)} + static_cast<uint32_t>(size) <= limit;
}

}  // namespace

bool ZEVSurfaceData::Contains(int32_t x, int32_t y, int32_t width, int32_t height) const noexcept {
  const int32_t planesCount = ZEVSurfaceGetPlanesCount(format);
  if (planesCount == 0 || x < 0 || y < 0 || width < 0 || height < 0) return false;
  for (int32_t i = 0; i < planesCount; ++i) {
    // In a 1920-wide NV12 surface, x 1900 and width 20 give 1920 of 1920 in plane 0 and 950 + 10 =
    // 960 of 960 in plane 1.
    if (!Fits(ZEVSurfaceGetPlaneWidth(format, x, i), ZEVSurfaceGetPlaneWidth(format, width, i), pPlanesWidth[i]) ||
        !Fits(ZEVSurfaceGetPlaneHeight(format, y, i), ZEVSurfaceGetPlaneHeight(format, height, i), pPlanesHeight[i])) {
      return false;
    }
  }
  return true;
}

void ZEVSurfaceData::Reset() noexcept {
  pPlanesWidth = {};
  pPlanesHeight = {};
  pitch = {};
  native = {};
  // With this format Contains refuses even an empty region, as no planes are found.
  format = ZEV_SURFACE_UNKNOWN;
  pDevice = nullptr;
}

}  // namespace zev
