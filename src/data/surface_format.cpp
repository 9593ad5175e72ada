/*
 * Describes the pixel formats in one constant table and answers questions about their planes.
 * Lookups of type, pixel size and block size go through FindPlane, which turns an unknown format
 * or a bad plane index into null, and from there into a neutral answer. Widths and heights go
 * through ScaleToPlane instead, which rounds by plane number and does not read the table's block
 * sizes. There is no changing state, so calls may come in any order.
 */
#include "zev/surface_format.h"

#include "base/check.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVSurfaceImpl";

constexpr ZEV_COMPONENT_ID kY = ZEV_COMPONENT_Y;
constexpr ZEV_COMPONENT_ID kU = ZEV_COMPONENT_U;
constexpr ZEV_COMPONENT_ID kV = ZEV_COMPONENT_V;
constexpr ZEV_COMPONENT_ID kR = ZEV_COMPONENT_R;
constexpr ZEV_COMPONENT_ID kG = ZEV_COMPONENT_G;
constexpr ZEV_COMPONENT_ID kB = ZEV_COMPONENT_B;
constexpr ZEV_COMPONENT_ID kA = ZEV_COMPONENT_A;

// Components are {id, plane, offset, size}; planes are {type, block width, block height, pixel size}.
// clang-format off
constexpr ZEVSurfaceFormatDesc kFormats[] = {
    {ZEV_SURFACE_NV12,     3, {{kY, 0, 0, 1}, {kU, 1, 0, 1}, {kV, 1, 1, 1}},
                           2, {{ZEV_PLANE_Y, 1, 1, 1}, {ZEV_PLANE_UV, 2, 2, 2}}},
    {ZEV_SURFACE_BGRA,     4, {{kR, 0, 2, 1}, {kG, 0, 1, 1}, {kB, 0, 0, 1}, {kA, 0, 3, 1}},
                           1, {{ZEV_PLANE_PACKED, 1, 1, 4}}},
    {ZEV_SURFACE_ARGB,     4, {{kR, 0, 1, 1}, {kG, 0, 2, 1}, {kB, 0, 3, 1}, {kA, 0, 0, 1}},
                           1, {{ZEV_PLANE_PACKED, 1, 1, 4}}},
    {ZEV_SURFACE_RGBA,     4, {{kR, 0, 0, 1}, {kG, 0, 1, 1}, {kB, 0, 2, 1}, {kA, 0, 3, 1}},
                           1, {{ZEV_PLANE_PACKED, 1, 1, 4}}},
    {ZEV_SURFACE_GRAY8,    1, {{kY, 0, 0, 1}},
                           1, {{ZEV_PLANE_PACKED, 1, 1, 1}}},
    {ZEV_SURFACE_YUV420P,  3, {{kY, 0, 0, 1}, {kU, 1, 0, 1}, {kV, 2, 0, 1}},
                           3, {{ZEV_PLANE_Y, 1, 1, 1}, {ZEV_PLANE_U, 2, 2, 1}, {ZEV_PLANE_V, 2, 2, 1}}},
    {ZEV_SURFACE_YV12,     3, {{kY, 0, 0, 1}, {kU, 2, 0, 1}, {kV, 1, 0, 1}},
                           3, {{ZEV_PLANE_Y, 1, 1, 1}, {ZEV_PLANE_V, 2, 2, 1}, {ZEV_PLANE_U, 2, 2, 1}}},
    {ZEV_SURFACE_U8V8,     2, {{kU, 0, 0, 1}, {kV, 0, 1, 1}},
                           1, {{ZEV_PLANE_UV, 1, 1, 2}}},
    {ZEV_SURFACE_YUY2,     2, {{kY, 0, 0, 1}, {kU, 0, 1, 1}, {kY, 0, 2, 1}, {kV, 0, 3, 1}},
                           1, {{ZEV_PLANE_PACKED, 2, 1, 2}}},
    {ZEV_SURFACE_P010,     3, {{kY, 0, 0, 2}, {kU, 1, 0, 2}, {kV, 1, 2, 2}},
                           2, {{ZEV_PLANE_Y, 1, 1, 2}, {ZEV_PLANE_UV, 2, 2, 4}}},
    {ZEV_SURFACE_RGBA_F16, 4, {{kR, 0, 0, 2}, {kG, 0, 2, 2}, {kB, 0, 4, 2}, {kA, 0, 6, 2}},
                           1, {{ZEV_PLANE_PACKED, 1, 1, 8}}},
};
// clang-format on

const ZEVSurfaceFormatDesc::Plane* FindPlane(ZEV_SURFACE_FORMAT format, int32_t plane) {
  const ZEVSurfaceFormatDesc* pDesc = ZEVSurfaceGetFormatDesc(format);
  // Both ends of the index are checked before the array is touched, so callers need only test for
  // null.
  return pDesc != nullptr && plane >= 0 && plane < pDesc->planesCount ? &pDesc->planes[plane] : nullptr;
}

// Unsigned arithmetic keeps the + 1 from overflowing at INT32_MAX. Even turns 5 into 6 and leaves
// 6; Half turns 5 into 3, so an odd last pixel still gets its chroma. Values are expected not to
// be negative: Half(-2) would give INT32_MAX.
constexpr int32_t Even(int32_t value) { return static_cast<int32_t>((static_cast<uint32_t>(value) + 1) & ~1U); }
constexpr int32_t Half(int32_t value) { return static_cast<int32_t>((static_cast<uint32_t>(value) + 1) >> 1); }

// Every format is subsampled alike in both directions, or not at all: YUY2 counts its pixels one by one.
int32_t ScaleToPlane(ZEV_SURFACE_FORMAT format, int32_t value, int32_t plane) {
  ZEV_CHECK(format != ZEV_SURFACE_UNKNOWN, 0, L"Unhandled case in switch statement file %hs line #%d", __FILE__,
            __LINE__);
  const int32_t planesCount = ZEVSurfaceGetPlanesCount(format);
  // A single plane is never scaled, and its index is not looked at. This test has to come before
  // the range check, which would answer 0 for a wrong index.
  if (planesCount == 1) return value;
  if (plane < 0 || plane >= planesCount) return 0;
  // For NV12, a height of 1081 gives 1082 rows of luma and 541 of chroma. Rounding luma up keeps
  // it at exactly twice the chroma.
  return plane == 0 ? Even(value) : Half(value);
}

}  // namespace

const ZEVSurfaceFormatDesc* ZEV_CALL ZEVSurfaceGetFormatDesc(ZEV_SURFACE_FORMAT format) noexcept {
  // The result points into the constant table, so it stays valid and must not be freed.
  for (const ZEVSurfaceFormatDesc& desc : kFormats) {
    if (desc.format == format) return &desc;
  }
  return nullptr;
}

int32_t ZEV_CALL ZEVSurfaceGetPlanesCount(ZEV_SURFACE_FORMAT format) noexcept {
  const ZEVSurfaceFormatDesc* pDesc = ZEVSurfaceGetFormatDesc(format);
  // Zero for an unknown format makes loops over the planes run not even once.
  return pDesc != nullptr ? pDesc->planesCount : 0;
}

ZEV_PLANE_TYPE ZEV_CALL ZEVSurfaceGetPlaneType(ZEV_SURFACE_FORMAT format, int32_t plane) noexcept {
  const auto* pPlane = FindPlane(format, plane);
  return pPlane != nullptr ? pPlane->type : ZEV_PLANE_UNKNOWN;
}

// Finds the plane by its type, since the order differs: V is plane 2 in YUV420P but plane 1 in
// YV12. A type that the format lacks also gives 0, so the answer alone does not prove a match.
int32_t ZEV_CALL ZEVSurfaceGetPlaneIndex(ZEV_SURFACE_FORMAT format, ZEV_PLANE_TYPE type) noexcept {
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    if (ZEVSurfaceGetPlaneType(format, plane) == type) return plane;
  }
  return 0;
}

// Bytes for one pixel of this plane, with interleaved chroma counted as one pixel: 2 for the UV
// plane of NV12, 4 for that of P010.
int32_t ZEV_CALL ZEVSurfaceGetPlanePixelSize(ZEV_SURFACE_FORMAT format, int32_t plane) noexcept {
  const auto* pPlane = FindPlane(format, plane);
  return pPlane != nullptr ? pPlane->pixelSize : 0;
}

void ZEV_CALL ZEVSurfaceGetPlaneSubsampling(ZEV_SURFACE_FORMAT format, int32_t plane, int32_t* pBlockWidth,
                                            int32_t* pBlockHeight) noexcept {
  const auto* pPlane = FindPlane(format, plane);
  // The outputs stay untouched here, so callers should set them beforehand, as to 1 by 1. Both
  // pointers are needed; one null means neither is written.
  if (pPlane == nullptr || pBlockWidth == nullptr || pBlockHeight == nullptr) return;
  *pBlockWidth = pPlane->blockWidth;
  *pBlockHeight = pPlane->blockHeight;
}

int32_t ZEV_CALL ZEVSurfaceGetPlaneWidth(ZEV_SURFACE_FORMAT format, int32_t width, int32_t plane) noexcept {
  return ScaleToPlane(format, width, plane);
}

int32_t ZEV_CALL ZEVSurfaceGetPlaneHeight(ZEV_SURFACE_FORMAT format, int32_t height, int32_t plane) noexcept {
  return ScaleToPlane(format, height, plane);
}

int32_t ZEV_CALL ZEVSurfaceGetPlaneHPitch(ZEV_SURFACE_FORMAT format, int32_t hPitch, int32_t plane) noexcept {
  // A row of interleaved chroma has half the pixels, of twice the size.
  if (format == ZEV_SURFACE_NV12) return Even(hPitch);
  if (format == ZEV_SURFACE_P010) return hPitch;
  // Separate chroma planes take half the pitch: 1920 gives 960 for U and V of YUV420P. Formats
  // with one plane keep theirs unchanged.
  return ScaleToPlane(format, hPitch, plane);
}

}  // namespace zev
