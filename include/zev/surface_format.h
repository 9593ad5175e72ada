// The pixel formats of surfaces and the geometry of their planes: the one place that decides chroma subsampling and
// rounding. Plain C++; any thread.
#pragma once

#include <cstdint>

#include "zev/types.h"

namespace zev {

enum ZEV_SURFACE_FORMAT : int32_t {
  ZEV_SURFACE_UNKNOWN = 0,
  ZEV_SURFACE_NV12 = 1,
  ZEV_SURFACE_YV12 = 2,
  ZEV_SURFACE_BGRA = 3,
  ZEV_SURFACE_ARGB = 4,
  ZEV_SURFACE_RGBA = 5,
  ZEV_SURFACE_GRAY8 = 6,
  ZEV_SURFACE_YUV420P = 7,
  ZEV_SURFACE_U8V8 = 8,
  ZEV_SURFACE_YUY2 = 9,
  ZEV_SURFACE_P010 = 10,
  ZEV_SURFACE_RGBA_F16 = 11,
};

enum ZEV_PLANE_TYPE : int32_t {
  ZEV_PLANE_UNKNOWN = 0,  // no such plane
  ZEV_PLANE_PACKED = 1,   // the one plane of a packed format
  ZEV_PLANE_Y = 2,
  ZEV_PLANE_UV = 3,  // interleaved chroma
  ZEV_PLANE_U = 4,
  ZEV_PLANE_V = 5,
};

// The ids that ZEVSurfaceEx::GetPixel reports.
enum ZEV_COMPONENT_ID : int32_t {
  ZEV_COMPONENT_Y = 1,
  ZEV_COMPONENT_U = 2,
  ZEV_COMPONENT_V = 3,
  ZEV_COMPONENT_R = 4,
  ZEV_COMPONENT_G = 5,
  ZEV_COMPONENT_B = 6,
  ZEV_COMPONENT_A = 7,
};

struct ZEVSurfaceFormatDesc {
  struct Component {
    ZEV_COMPONENT_ID id;
    int32_t plane;
    int32_t offset;  // in bytes, inside a pixel of that plane
    int32_t size;    // in bytes
  };

  struct Plane {
    ZEV_PLANE_TYPE type;
    int32_t blockWidth;  // how many pixels of the surface share their chroma
    int32_t blockHeight;
    int32_t pixelSize;  // in bytes
  };

  ZEV_SURFACE_FORMAT format;
  int32_t componentNumber;
  Component components[4];
  int32_t planesCount;
  Plane planes[3];
};

// Look-ups. An unknown format, or a plane that the format lacks, answers null or 0, or writes nothing.
const ZEVSurfaceFormatDesc* ZEV_CALL ZEVSurfaceGetFormatDesc(ZEV_SURFACE_FORMAT format) noexcept;
int32_t ZEV_CALL ZEVSurfaceGetPlanesCount(ZEV_SURFACE_FORMAT format) noexcept;
ZEV_PLANE_TYPE ZEV_CALL ZEVSurfaceGetPlaneType(ZEV_SURFACE_FORMAT format, int32_t plane) noexcept;
int32_t ZEV_CALL ZEVSurfaceGetPlaneIndex(ZEV_SURFACE_FORMAT format, ZEV_PLANE_TYPE type) noexcept;
int32_t ZEV_CALL ZEVSurfaceGetPlanePixelSize(ZEV_SURFACE_FORMAT format, int32_t plane) noexcept;
void ZEV_CALL ZEVSurfaceGetPlaneSubsampling(ZEV_SURFACE_FORMAT format, int32_t plane, int32_t* pBlockWidth,
                                            int32_t* pBlockHeight) noexcept;

// Scale a size or an origin from the surface to one plane. The 4:2:0 formats round odd values up, origins too.
int32_t ZEV_CALL ZEVSurfaceGetPlaneWidth(ZEV_SURFACE_FORMAT format, int32_t width, int32_t plane) noexcept;
int32_t ZEV_CALL ZEVSurfaceGetPlaneHeight(ZEV_SURFACE_FORMAT format, int32_t height, int32_t plane) noexcept;

// The pitch of a plane from the pitch of plane 0, both in bytes.
int32_t ZEV_CALL ZEVSurfaceGetPlaneHPitch(ZEV_SURFACE_FORMAT format, int32_t hPitch, int32_t plane) noexcept;

}  // namespace zev
