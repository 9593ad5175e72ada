// The names and derived values of ISO/IEC 14496-2 that more than one header needs. Plain C++; any thread.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "parsers/bitstream/bit_parser.h"
#include "zev/parsed_data_mpeg4.h"

namespace zev::mpeg4 {

inline constexpr wchar_t kTraceScope[] = L"MPEG4Parser";

// The last byte of a start code, Table 6-3.
inline constexpr uint8_t kFirstVolStartCode = 0x20;
inline constexpr uint8_t kLastVolStartCode = 0x2F;
inline constexpr uint8_t kVisualObjectSequenceStartCode = 0xB0;
inline constexpr uint8_t kGroupOfVopStartCode = 0xB3;
inline constexpr uint8_t kVopStartCode = 0xB6;

// video_object_layer_shape
inline constexpr uint32_t kRectangularShape = 0;
inline constexpr uint32_t kBinaryOnlyShape = 2;
inline constexpr uint32_t kGrayscaleShape = 3;

// sprite_enable
inline constexpr uint32_t kStaticSprite = 1;
inline constexpr uint32_t kGmcSprite = 2;

constexpr bool HasSprites(const ZEVMPEG4Vol& vol) {
  return vol.sprite_enable == kStaticSprite || vol.sprite_enable == kGmcSprite;
}

// The width of vop_time_increment, for a resolution of 1 or more (6.3.5).
constexpr uint32_t TimeIncrementBits(const ZEVMPEG4Vol& vol) {
  return std::max<uint32_t>(std::bit_width(vol.vop_time_increment_resolution - 1), 1);
}

// The width of every size and coordinate in pixels.
inline constexpr uint32_t kDimensionBits = 13;

// An element and the marker bit behind it, which is not checked.
inline uint32_t GetMarkedBits(BitParser& reader, uint32_t count) {
  const uint32_t value = reader.GetBits(count);
  reader.SkipBits(1);
  return value;
}

}  // namespace zev::mpeg4
