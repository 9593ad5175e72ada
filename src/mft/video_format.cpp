#include "mft/video_format.h"

namespace zev {
namespace {

struct FormatSubtype {
  ZEV_SURFACE_FORMAT format;
  const GUID& subtype;
};

// The first match wins.
constexpr FormatSubtype kFormatSubtypeTable[] = {
    {ZEV_SURFACE_NV12, MFVideoFormat_NV12},   {ZEV_SURFACE_YV12, MFVideoFormat_YV12},
    {ZEV_SURFACE_BGRA, MFVideoFormat_ARGB32}, {ZEV_SURFACE_ARGB, MFVideoFormat_ARGB32},
    {ZEV_SURFACE_RGBA, MFVideoFormat_ARGB32}, {ZEV_SURFACE_YUY2, MFVideoFormat_YUY2},
};

}  // namespace

MFTVideoFormat::MFTVideoFormat(const MFTVideoArea& pictureArea, const GUID& mediaSubtype, ZEVRate rate,
                               UINT32 interlace) noexcept
    : area(pictureArea), subtype(mediaSubtype), frameRate(rate), interlaceMode(interlace) {
  MFSubtypeToSurfaceFormat(subtype, &format);
}

bool MFSubtypeToSurfaceFormat(const GUID& subtype, ZEV_SURFACE_FORMAT* pFormat) noexcept {
  for (const FormatSubtype& row : kFormatSubtypeTable) {
    if (row.subtype != subtype) continue;
    *pFormat = row.format;
    return true;
  }
  return false;
}

bool SurfaceFormatToMFSubtype(ZEV_SURFACE_FORMAT format, GUID* pSubtype) noexcept {
  for (const FormatSubtype& row : kFormatSubtypeTable) {
    if (row.format != format) continue;
    *pSubtype = row.subtype;
    return true;
  }
  return false;
}

}  // namespace zev
