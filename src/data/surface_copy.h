// Copies pixels between two surfaces of any memory types. It takes no lock: the caller owns both surfaces meanwhile.
#pragma once

#include "zev/device.h"
#include "zev/surface_data.h"

namespace zev {

// Takes the cheapest way that the two devices offer; host memory is the last resort. Coordinates are pixels of plane 0,
// counted from each record's first pixel. A region that is empty or leaves either allocation is ZEV_INVALID_ARG.
ZEV_RESULT CopySurfaceRegionInternal(ZEVSurfaceData* pDstSurfaceData, int32_t dstX, int32_t dstY,
                                     ZEVSurfaceData* pSrcSurfaceData, int32_t srcX, int32_t srcY, int32_t width,
                                     int32_t height, ZEVDevice* pHostDevice);

// Two YUY2 pixels share their chroma, and the pair's V follows its second Y: a copy whose region ends inside a pair
// carries the pair whole, where both surfaces hold it. Answers the width that the copy then moves, in pixels of plane
// 0 from the same origins.
int32_t CarriedWidth(const ZEVSurfaceData& dst, int32_t dstX, const ZEVSurfaceData& src, int32_t srcX, int32_t width);

// Whether an interop's answer means no more than "not this way".
constexpr bool IsInteropRefusal(ZEV_RESULT result) {
  return result == ZEV_NOT_SUPPORTED || result == ZEV_SURFACE_MUST_BE_SHARED;
}

}  // namespace zev
