/*
 * Maps a Direct3D surface format and a plane index to the OpenCL image format in which that plane
 * is opened. Two constant tables, one for each sharing API, are searched first by the surface's
 * format number. A format absent from the chosen table can fall back to one worked out from the
 * plane's element size, but only in the compute library or when the settings allow it. No state is
 * kept here.
 */
#include "emulator/opencl/shared_formats.h"

#include <d3d9.h>
#include <dxgiformat.h>

#include <algorithm>
#include <span>

#include "emulator/opencl/runtime.h"
#include "emulator/opencl/settings.h"

namespace zev::emulator {
namespace {

// One row of a table: a format number, D3DFORMAT or DXGI_FORMAT depending on the table, and the
// image format of each plane. A row that gives no count has one plane. Entries past planesCount
// are zero and must not be answered.
struct Listed {
  uint32_t format;
  cl_image_format planes[3];
  size_t planesCount = 1;
};

constexpr uint32_t kNv12 = MAKEFOURCC('N', 'V', '1', '2');
constexpr uint32_t kYv12 = MAKEFOURCC('Y', 'V', '1', '2');

constexpr cl_image_format kR8 = {CL_R, CL_UNORM_INT8};
constexpr cl_image_format kRG8 = {CL_RG, CL_UNORM_INT8};

// cl_khr_dx9_media_sharing: its YUV table, then the table of the other formats.
constexpr Listed kDirect3D9Formats[] = {
    {kNv12, {kR8, kRG8}, 2},
    {kYv12, {kR8, kR8, kR8}, 3},
    {D3DFMT_R32F, {{CL_R, CL_FLOAT}}},
    {D3DFMT_R16F, {{CL_R, CL_HALF_FLOAT}}},
    {D3DFMT_L16, {{CL_R, CL_UNORM_INT16}}},
    {D3DFMT_A8, {{CL_A, CL_UNORM_INT8}}},
    {D3DFMT_L8, {kR8}},
    {D3DFMT_G32R32F, {{CL_RG, CL_FLOAT}}},
    {D3DFMT_G16R16F, {{CL_RG, CL_HALF_FLOAT}}},
    {D3DFMT_G16R16, {{CL_RG, CL_UNORM_INT16}}},
    {D3DFMT_A8L8, {kRG8}},
    {D3DFMT_A32B32G32R32F, {{CL_RGBA, CL_FLOAT}}},
    {D3DFMT_A16B16G16R16F, {{CL_RGBA, CL_HALF_FLOAT}}},
    {D3DFMT_A16B16G16R16, {{CL_RGBA, CL_UNORM_INT16}}},
    {D3DFMT_A8B8G8R8, {{CL_RGBA, CL_UNORM_INT8}}},
    {D3DFMT_X8B8G8R8, {{CL_RGBA, CL_UNORM_INT8}}},
    {D3DFMT_A8R8G8B8, {{CL_BGRA, CL_UNORM_INT8}}},
    {D3DFMT_X8R8G8B8, {{CL_BGRA, CL_UNORM_INT8}}},
};

// cl_khr_d3d11_sharing, which has no BGRA and no YUV format. The planes of the two planar video formats are what the
// maker's extension adds.
constexpr Listed kDirect3D11Formats[] = {
    {DXGI_FORMAT_NV12, {kR8, kRG8}, 2},
    {DXGI_FORMAT_P010, {{CL_R, CL_UNORM_INT16}, {CL_RG, CL_UNORM_INT16}}, 2},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, {{CL_RGBA, CL_FLOAT}}},
    {DXGI_FORMAT_R32G32B32A32_UINT, {{CL_RGBA, CL_UNSIGNED_INT32}}},
    {DXGI_FORMAT_R32G32B32A32_SINT, {{CL_RGBA, CL_SIGNED_INT32}}},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, {{CL_RGBA, CL_HALF_FLOAT}}},
    {DXGI_FORMAT_R16G16B16A16_UNORM, {{CL_RGBA, CL_UNORM_INT16}}},
    {DXGI_FORMAT_R16G16B16A16_UINT, {{CL_RGBA, CL_UNSIGNED_INT16}}},
    {DXGI_FORMAT_R16G16B16A16_SNORM, {{CL_RGBA, CL_SNORM_INT16}}},
    {DXGI_FORMAT_R16G16B16A16_SINT, {{CL_RGBA, CL_SIGNED_INT16}}},
    {DXGI_FORMAT_R8G8B8A8_UNORM, {{CL_RGBA, CL_UNORM_INT8}}},
    {DXGI_FORMAT_R8G8B8A8_UINT, {{CL_RGBA, CL_UNSIGNED_INT8}}},
    {DXGI_FORMAT_R8G8B8A8_SNORM, {{CL_RGBA, CL_SNORM_INT8}}},
    {DXGI_FORMAT_R8G8B8A8_SINT, {{CL_RGBA, CL_SIGNED_INT8}}},
    {DXGI_FORMAT_R32G32_FLOAT, {{CL_RG, CL_FLOAT}}},
    {DXGI_FORMAT_R32G32_UINT, {{CL_RG, CL_UNSIGNED_INT32}}},
    {DXGI_FORMAT_R32G32_SINT, {{CL_RG, CL_SIGNED_INT32}}},
    {DXGI_FORMAT_R16G16_FLOAT, {{CL_RG, CL_HALF_FLOAT}}},
    {DXGI_FORMAT_R16G16_UNORM, {{CL_RG, CL_UNORM_INT16}}},
    {DXGI_FORMAT_R16G16_UINT, {{CL_RG, CL_UNSIGNED_INT16}}},
    {DXGI_FORMAT_R16G16_SNORM, {{CL_RG, CL_SNORM_INT16}}},
    {DXGI_FORMAT_R16G16_SINT, {{CL_RG, CL_SIGNED_INT16}}},
    {DXGI_FORMAT_R8G8_UNORM, {kRG8}},
    {DXGI_FORMAT_R8G8_UINT, {{CL_RG, CL_UNSIGNED_INT8}}},
    {DXGI_FORMAT_R8G8_SNORM, {{CL_RG, CL_SNORM_INT8}}},
    {DXGI_FORMAT_R8G8_SINT, {{CL_RG, CL_SIGNED_INT8}}},
    {DXGI_FORMAT_R32_FLOAT, {{CL_R, CL_FLOAT}}},
    {DXGI_FORMAT_R32_UINT, {{CL_R, CL_UNSIGNED_INT32}}},
    {DXGI_FORMAT_R32_SINT, {{CL_R, CL_SIGNED_INT32}}},
    {DXGI_FORMAT_R16_FLOAT, {{CL_R, CL_HALF_FLOAT}}},
    {DXGI_FORMAT_R16_UNORM, {{CL_R, CL_UNORM_INT16}}},
    {DXGI_FORMAT_R16_UINT, {{CL_R, CL_UNSIGNED_INT16}}},
    {DXGI_FORMAT_R16_SNORM, {{CL_R, CL_SNORM_INT16}}},
    {DXGI_FORMAT_R16_SINT, {{CL_R, CL_SIGNED_INT16}}},
    {DXGI_FORMAT_R8_UNORM, {kR8}},
    {DXGI_FORMAT_R8_UINT, {{CL_R, CL_UNSIGNED_INT8}}},
    {DXGI_FORMAT_R8_SNORM, {{CL_R, CL_SNORM_INT8}}},
    {DXGI_FORMAT_R8_SINT, {{CL_R, CL_SIGNED_INT8}}},
};

// What a run-time that shares more makes of a format: normalised channels, as many as the element has bytes.
cl_image_format AnyFormat(const std::vector<Plane>& planes, size_t index) {
  // Two-byte elements in the first of several planes are taken for 16-bit samples: element sizes 2
  // and 4 give CL_R, then CL_RG, both CL_UNORM_INT16. Without this case the switch would answer
  // RG8 and BGRA.
  const bool isWide = planes.size() > 1 && planes[0].elementSize == 2;
  if (isWide) return {index == 0 ? cl_channel_order{CL_R} : cl_channel_order{CL_RG}, CL_UNORM_INT16};
  switch (planes[index].elementSize) {
    case 1: return kR8;
    case 2: return kRG8;
    case 4: return {CL_BGRA, CL_UNORM_INT8};
    // Eight bytes make four half floats of two bytes each. Any size other than 1, 2 and 4 lands
    // here too.
    default: return {CL_RGBA, CL_HALF_FLOAT};
  }
}

}  // namespace

std::optional<cl_image_format> SharedImageFormat(SharingApi api, const SurfaceMemory& surface, size_t plane) {
  // AnyFormat indexes the surface's planes unchecked and relies on this test.
  if (plane >= surface.planes.size()) return std::nullopt;
  const bool is9 = api == SharingApi::Direct3D9;
  const uint32_t format = is9 ? surface.d3d9Format : surface.dxgiFormat;
  // Both arms are spelled out as spans because the two arrays differ in length and so in type.
  const auto formats = is9 ? std::span<const Listed>(kDirect3D9Formats) : std::span<const Listed>(kDirect3D11Formats);
  const auto listed = std::ranges::find(formats, format, &Listed::format);
  // A listed format is bound by its row: NV12 under Direct3D 9 gives R8 for plane 0 and RG8 for
  // plane 1. A plane beyond the row's count gives nothing even where every format is shared, since
  // the fallback below wants a format that is not listed at all.
  if (listed != formats.end() && plane < listed->planesCount) return listed->planes[plane];
  if (listed == formats.end() && (IsComputeLibrary() || GetOpenCLSettings().sharesEveryFormat)) {
    return AnyFormat(surface.planes, plane);
  }
  return std::nullopt;
}

}  // namespace zev::emulator
