// How the fields of a picture lie in a surface or a piece of input. Plain C++.
#pragma once

#include <cstdint>

namespace zev {

enum ZEV_FRAME_TYPE : int32_t {
  ZEV_FRAME_UNKNOWN = -1,  // a new surface, until somebody sets it
  ZEV_FRAME_PROGRESSIVE = 0,
  ZEV_FRAME_INTERLEAVED_TOP_FIRST = 0x05000000,
  ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST = 0x09000000,
  ZEV_FRAME_FIELD_TOP = 0x06000000,
  ZEV_FRAME_FIELD_BOTTOM = 0x0A000000,
};

}  // namespace zev
