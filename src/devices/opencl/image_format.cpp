/*
 * Translates the framework's surface formats, channel codes and rectangles into the values that
 * OpenCL image calls take. The functions keep no state, and their results depend on the arguments
 * alone.
 */
#include "devices/opencl/image_format.h"

namespace zev {

cl_image_format GetCLImageFormat(ZEV_SURFACE_FORMAT format, int32_t plane) {
  // Matters only to the two-plane formats: plane 1 of NV12 holds interleaved chroma pairs, so it
  // gets CL_RG, while plane 0 gets CL_R.
  const cl_channel_order lumaOrChroma = plane == 1 ? CL_RG : CL_R;
  switch (format) {
    case ZEV_SURFACE_NV12: return {lumaOrChroma, CL_UNSIGNED_INT8};
    case ZEV_SURFACE_P010: return {lumaOrChroma, CL_UNSIGNED_INT16};
    case ZEV_SURFACE_BGRA: return {CL_BGRA, CL_UNSIGNED_INT8};
    case ZEV_SURFACE_ARGB: return {CL_ARGB, CL_UNSIGNED_INT8};
    case ZEV_SURFACE_RGBA: return {CL_RGBA, CL_UNSIGNED_INT8};
    case ZEV_SURFACE_RGBA_F16: return {CL_RGBA, CL_HALF_FLOAT};
    case ZEV_SURFACE_U8V8:
    case ZEV_SURFACE_YUY2: return {CL_RG, CL_UNSIGNED_INT8};
    default: return {CL_R, CL_UNSIGNED_INT8};
  }
}

std::optional<cl_image_format> MakeCLImageFormat(ZEV_CHANNEL_ORDER order, ZEV_CHANNEL_TYPE type) {
  // Both tables are indexed by the code's distance from the first one, so their order must follow
  // the enumerations. The range checks keep the index inside them.
  constexpr cl_channel_order kOrders[] = {CL_R, CL_RG, CL_BGRA, CL_RGBA, CL_ARGB};
  constexpr cl_channel_type kTypes[] = {CL_UNSIGNED_INT8, CL_UNSIGNED_INT32, CL_UNORM_INT8,
                                        CL_UNORM_INT16,   CL_SNORM_INT16,    CL_FLOAT};
  if (order < ZEV_CHANNEL_ORDER_R || order > ZEV_CHANNEL_ORDER_ARGB) return std::nullopt;
  if (type < ZEV_CHANNEL_TYPE_UINT8 || type > ZEV_CHANNEL_TYPE_FLOAT) return std::nullopt;
  return cl_image_format{kOrders[order - ZEV_CHANNEL_ORDER_R], kTypes[type - ZEV_CHANNEL_TYPE_UINT8]};
}

PlaneRegion GetPlaneRegion(ZEV_SURFACE_FORMAT format, int32_t plane, int32_t x, int32_t y, int32_t width,
                           int32_t height) {
  const auto columns = [=](int32_t value) {
    return static_cast<size_t>(ZEVSurfaceGetPlaneWidth(format, value, plane));
  };
  const auto rows = [=](int32_t value) { return static_cast<size_t>(ZEVSurfaceGetPlaneHeight(format, value, plane)); };
  // For a 2D image OpenCL wants a third origin of 0 and a depth of 1.
  return {{columns(x), rows(y), 0}, {columns(width), rows(height), 1}};
}

}  // namespace zev
