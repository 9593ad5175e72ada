/*
 * Decides which image formats exist for the application and translates the two-channel ones into
 * what the run-time holds. An element size of 0 means that a format is refused, and RuntimeFormat
 * asks for it first. RuntimeColor and the kernel prelude must agree on one packing, with the first
 * channel in the low half and the second in the high half. Nothing here keeps state.
 */
#include "emulator/opencl/formats.h"

#include <algorithm>
#include <cstring>

#include "emulator/ledger.h"

namespace zev::emulator {
namespace {

// CL_SIGNED_INT16 and CL_SIGNED_INT32 are left out, so an application cannot ask for the formats
// that stand for normalised CL_RG.
size_t ChannelSize(cl_channel_type type) {
  switch (type) {
    case CL_UNORM_INT8:
    case CL_UNSIGNED_INT8: return 1;
    case CL_UNORM_INT16:
    case CL_SNORM_INT16:
    case CL_UNSIGNED_INT16:
    case CL_HALF_FLOAT: return 2;
    case CL_UNSIGNED_INT32:
    case CL_FLOAT: return 4;
    default: return 0;
  }
}

size_t ChannelCount(cl_channel_order order) {
  if (order == CL_R || order == CL_A) return 1;
  if (order == CL_RG) return 2;
  return order == CL_RGBA || order == CL_BGRA || order == CL_ARGB ? 4 : 0;
}

}  // namespace

size_t ElementSize(const cl_image_format& format) {
  const size_t channelSize = ChannelSize(format.image_channel_data_type);
  // Wider CL_A images stand for the two-channel ones.
  if (format.image_channel_order == CL_A && channelSize != 1) return 0;
  // An unknown type or order makes its factor 0, and so the whole size.
  return channelSize * ChannelCount(format.image_channel_order);
}

std::optional<cl_image_format> RuntimeFormat(const cl_image_format& format) {
  if (ElementSize(format) == 0) return std::nullopt;
  if (format.image_channel_order != CL_RG) return format;
  switch (format.image_channel_data_type) {
    case CL_UNSIGNED_INT8: return cl_image_format{CL_A, CL_UNSIGNED_INT16};
    case CL_UNSIGNED_INT16: return cl_image_format{CL_A, CL_UNSIGNED_INT32};
    case CL_UNORM_INT8: return cl_image_format{CL_A, CL_SIGNED_INT16};
    case CL_UNORM_INT16: return cl_image_format{CL_A, CL_SIGNED_INT32};
    default: return std::nullopt;
  }
}

std::array<cl_uint, 4> RuntimeColor(const cl_image_format& format, const void* pColor) {
  std::array<cl_uint, 4> color;
  // Copies bits without converting, as the colour may hold floats or integers. `pColor` must point
  // to 16 bytes.
  std::memcpy(color.data(), pColor, sizeof(color));
  if (format.image_channel_order != CL_RG) return color;

  const cl_channel_type type = format.image_channel_data_type;
  if (type != CL_UNSIGNED_INT8 && type != CL_UNSIGNED_INT16) StopAtUnimplemented("filling a normalised CL_RG image");
  const size_t bits = ChannelSize(type) * 8;
  const cl_uint largest = (1u << bits) - 1;
  // A CL_A image takes its value from the fourth component. Each channel is clamped first, or the
  // first would spill into the second: with 8 bits, 300 and 2 give 255 | 2 << 8 = 767.
  return {0, 0, 0, std::min(color[0], largest) | std::min(color[1], largest) << bits};
}

std::string_view TwoChannelPrelude() {
  return R"(
#define ZEV_BITS_OF(image)                                              \
  (get_image_channel_order(image) != CLK_A                     ? 0u  \
   : get_image_channel_data_type(image) == CLK_UNSIGNED_INT16 ? 8u  \
   : get_image_channel_data_type(image) == CLK_UNSIGNED_INT32 ? 16u \
                                                                : 0u)
static uint4 zev_unpack(uint4 value, uint bits) {
  return bits == 0 ? value : (uint4)(value.w & ((1u << bits) - 1), value.w >> bits, 0, 1);
}
static uint4 __attribute__((overloadable)) zev_read(read_only image2d_t image, int2 at) {
  return zev_unpack(read_imageui(image, at), ZEV_BITS_OF(image));
}
static uint4 __attribute__((overloadable)) zev_read(read_only image2d_t image, sampler_t sampler, int2 at) {
  return zev_unpack(read_imageui(image, sampler, at), ZEV_BITS_OF(image));
}
static void zev_write(write_only image2d_t image, int2 at, uint4 value) {
  uint bits = ZEV_BITS_OF(image);
  uint largest = (1u << bits) - 1;
  write_imageui(image, at, bits == 0 ? value : (uint4)(min(value.x, largest) | min(value.y, largest) << bits));
}
#undef read_imageui
#undef write_imageui
#define read_imageui zev_read
#define write_imageui zev_write
#line 1
)";
}

}  // namespace zev::emulator
