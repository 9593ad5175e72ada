// The record that the MJPEG parser writes for one field, or for a progressive frame. It crosses module boundaries, so
// its layout is fixed. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/frame_type.h"

namespace zev {

// The property of a record that keeps the input alive into which the record points.
inline constexpr wchar_t ZEV_MJPEG_BUFFER_REFERENCE[] = L"MJPEG Output Buffer Reference";

struct ZEVParsedDataMJPEG {
  const uint8_t* data;  // the start of the whole input
  uint32_t fieldOffset;
  uint32_t fieldSize;  // up to the second field, or else to the end of the input
  uint32_t width;
  uint32_t height;  // of this field
  uint8_t twoFields;
  ZEV_FRAME_TYPE frameType;  // progressive; or the bottom field for the first of two, the top field for the second
};

static_assert(sizeof(void*) != 4 || offsetof(ZEVParsedDataMJPEG, twoFields) == 20);
static_assert(sizeof(void*) != 4 || sizeof(ZEVParsedDataMJPEG) == 28);

}  // namespace zev
