// What an engine is told of a media type, and how subtypes and surface formats correspond. Any thread.
#pragma once

#include <cstdint>

#include "mft/platform.h"
#include "zev/surface_format.h"
#include "zev/types.h"

namespace zev {

struct MFTVideoArea {
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct MFTVideoFormat {
  MFTVideoFormat(const MFTVideoArea& pictureArea, const GUID& mediaSubtype, ZEVRate rate, UINT32 interlace) noexcept;

  MFTVideoArea area;
  GUID subtype;
  ZEV_SURFACE_FORMAT format = ZEV_SURFACE_UNKNOWN;  // stays so for a compressed subtype
  ZEVRate frameRate;
  UINT32 interlaceMode;  // an MFVideoInterlaceMode
};

// Both answer false, and write nothing, when there is no counterpart.
bool MFSubtypeToSurfaceFormat(const GUID& subtype, ZEV_SURFACE_FORMAT* pFormat) noexcept;
bool SurfaceFormatToMFSubtype(ZEV_SURFACE_FORMAT format, GUID* pSubtype) noexcept;

}  // namespace zev
