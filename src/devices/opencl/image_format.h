// Which OpenCL image format holds a surface plane, and how a surface's region falls on each plane. Any thread.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <optional>

#include "zev/device_compute.h"
#include "zev/surface_format.h"

namespace zev {

// One image element is one whole pixel of the plane.
cl_image_format GetCLImageFormat(ZEV_SURFACE_FORMAT format, int32_t plane);

// Nothing for a code that is not defined.
std::optional<cl_image_format> MakeCLImageFormat(ZEV_CHANNEL_ORDER order, ZEV_CHANNEL_TYPE type);

// A rectangle in the pixels of one plane, as OpenCL takes it.
struct PlaneRegion {
  size_t origin[3];
  size_t size[3];
};

PlaneRegion GetPlaneRegion(ZEV_SURFACE_FORMAT format, int32_t plane, int32_t x, int32_t y, int32_t width,
                           int32_t height);

}  // namespace zev
