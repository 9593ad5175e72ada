/*
 * Reads a VOL header from front to back into a zeroed ZEVMPEG4Vol, one helper for each group of
 * elements. The helpers share one reader and must run in bitstream order, because the version,
 * shape and time resolution read early decide which later elements exist and how wide they are.
 * Most unsupported features are only traced and reading goes on. A time resolution of 0, too many
 * warping points or a header that is cut short refuses the whole layer.
 */
#include "parsers/mpeg4/vol_header.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/check.h"
#include "parsers/mpeg4/syntax.h"
#include "zev/types.h"

namespace zev::mpeg4 {
namespace {

constexpr uint32_t kChroma420 = 1;
// no_of_sprite_warping_points has 6 bits and could say up to 63; ReadSprite refuses a layer with
// more than this.
constexpr uint32_t kMaxWarpingPoints = 3;
constexpr uint32_t kDefaultQuantPrecision = 5;

// Table 6-12
constexpr uint32_t kExtendedAspectRatio = 15;
// Indexed by aspect_ratio_info. Entry 0 also serves the codes 6 to 14, which have no entry.
constexpr ZEVRatio kAspectRatios[] = {{0, 1}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};

// 6.3.3
constexpr std::array<uint8_t, 64> kDefaultIntraMatrix = {
    8,  17, 18, 19, 21, 23, 25, 27,  //
    17, 18, 19, 21, 23, 25, 27, 28,  //
    20, 21, 22, 23, 24, 26, 28, 30,  //
    21, 22, 23, 24, 26, 28, 30, 32,  //
    22, 23, 24, 26, 28, 30, 32, 35,  //
    23, 24, 26, 28, 30, 32, 35, 38,  //
    25, 26, 28, 30, 32, 35, 38, 41,  //
    27, 28, 30, 32, 35, 38, 41, 45,
};
constexpr std::array<uint8_t, 64> kDefaultNonIntraMatrix = {
    16, 17, 18, 19, 20, 21, 22, 23,  //
    17, 18, 19, 20, 21, 22, 23, 24,  //
    18, 19, 20, 21, 22, 23, 24, 25,  //
    19, 20, 21, 22, 23, 24, 26, 27,  //
    20, 21, 22, 23, 25, 26, 27, 28,  //
    21, 22, 23, 24, 26, 27, 28, 30,  //
    22, 23, 24, 26, 27, 28, 30, 31,  //
    23, 24, 25, 27, 28, 30, 31, 33,
};

// Version 1 headers lack several elements and have a narrower sprite_enable, so a wrong answer
// here would shift all reads behind it.
bool IsVersion1(const ZEVMPEG4Vol& vol) { return vol.video_object_layer_verid == 1; }

// Takes the bit either way: a missing marker is traced and does not refuse the header.
void CheckMarker(BitParser& reader, const wchar_t* pWhere) {
  if (!reader.GetFlag()) ZEV_TRACE(ZEV_TRACE_ERROR, L"WARRNING: Marker bit missing %s", pWhere);
}

void ReadIdentity(BitParser& reader, ZEVMPEG4Vol& vol) {
  vol.random_accessible_vol = reader.GetFlag();
  vol.video_object_type_indication = reader.GetBits(8);
  // Holds when the header carries no identifier; the later helpers depend on it through
  // IsVersion1.
  vol.video_object_layer_verid = 1;
  if (reader.GetFlag()) {  // is_object_layer_identifier
    vol.video_object_layer_verid = reader.GetBits(4);
    vol.video_object_layer_priority = reader.GetBits(3);
  }
}

void ReadAspectRatio(BitParser& reader, ZEVMPEG4Vol& vol) {
  vol.aspect_ratio_info = reader.GetBits(4);
  ZEVRatio ratio = kAspectRatios[vol.aspect_ratio_info < std::size(kAspectRatios) ? vol.aspect_ratio_info : 0];
  // Braces evaluate from left to right, so the width is read before the height. The arguments of
  // an ordinary function call would not promise that order.
  if (vol.aspect_ratio_info == kExtendedAspectRatio) ratio = {reader.GetBits(8), reader.GetBits(8)};
  vol.par_width = ratio.numerator;
  vol.par_height = ratio.denominator;
}

void ReadControlParameters(BitParser& reader, ZEVMPEG4Vol& vol) {
  vol.vol_control_parameters = reader.GetFlag();
  // Without the parameters, chroma_format and low_delay stay 0.
  if (!vol.vol_control_parameters) return;
  vol.chroma_format = reader.GetBits(2);
  if (vol.chroma_format != kChroma420) ZEV_TRACE(ZEV_TRACE_ERROR, L"Error: illegal chroma format");
  vol.low_delay = reader.GetFlag();
  // 79 bits in all: 32 for the two halves of the bit rate, 19 for the buffer size and 28 for the
  // occupancy.
  if (reader.GetFlag()) reader.SkipBits(32 + 19 + 28);  // the bit rate, buffer size and occupancy, with their markers
}

// Another shape is traced but not refused. Its width and height are never read and stay 0, which
// Parser::GetSize reports as 0 x 0.
void ReadShape(BitParser& reader, ZEVMPEG4Vol& vol) {
  vol.video_object_layer_shape = reader.GetBits(2);
  if (vol.video_object_layer_shape == kRectangularShape) return;
  ZEV_TRACE(ZEV_TRACE_ERROR, L"Error: only rectangular vol supported");
  if (vol.video_object_layer_shape == kGrayscaleShape && !IsVersion1(vol)) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"Error: Gray shape not supported");
    vol.video_object_layer_shape_extension = reader.GetBits(4);
  }
}

bool ReadTiming(BitParser& reader, ZEVMPEG4Vol& vol) {
  CheckMarker(reader, L"before time_increment_resolution");
  vol.vop_time_increment_resolution = reader.GetBits(16);
  // TimeIncrementBits subtracts 1 from the resolution and needs at least 1; 0 would wrap around to
  // a width of 32 bits.
  if (vol.vop_time_increment_resolution == 0) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"Error: time_base.den==0");
    return false;
  }
  CheckMarker(reader, L"before fixed_vop_rate");
  vol.fixed_vop_rate = reader.GetFlag();
  // The width follows from the resolution: 30 gives bit_width(29) = 5 bits, and 1 gives the
  // minimum of 1 bit. Without a fixed rate nothing is read and the increment is 1.
  vol.fixed_vop_time_increment = vol.fixed_vop_rate ? reader.GetBits(TimeIncrementBits(vol)) : 1;
  return true;
}

void ReadPictureFormat(BitParser& reader, ZEVMPEG4Vol& vol) {
  // Only a rectangular layer has its size here; reading it for another shape would take the bits
  // of the elements that follow.
  if (vol.video_object_layer_shape == kRectangularShape) {
    reader.SkipBits(1);  // marker_bit
    vol.video_object_layer_width = GetMarkedBits(reader, kDimensionBits);
    vol.video_object_layer_height = GetMarkedBits(reader, kDimensionBits);
  }
  vol.interlaced = reader.GetFlag();
  vol.obmc_disable = reader.GetFlag();
  if (!vol.obmc_disable) ZEV_TRACE(ZEV_TRACE_ERROR, L"Warn: MPEG4 OBMC not supported (very likely buggy encoder)");
}

bool ReadSprite(BitParser& reader, ZEVMPEG4Vol& vol) {
  // With its single bit, version 1 can only say none or static. Two bits can also say 3, which
  // HasSprites does not count, so no sprite elements are read for it.
  vol.sprite_enable = reader.GetBits(IsVersion1(vol) ? 1 : 2);
  if (!HasSprites(vol)) return true;
  if (vol.sprite_enable == kStaticSprite) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"Warn: Static Sprites not supported");
    vol.sprite_width = GetMarkedBits(reader, kDimensionBits);
    vol.sprite_height = GetMarkedBits(reader, kDimensionBits);
    vol.sprite_left_coordinate = GetMarkedBits(reader, kDimensionBits);
    vol.sprite_top_coordinate = GetMarkedBits(reader, kDimensionBits);
  }
  // Both kinds of sprite share the elements from here on, except for the last flag. Such a layer
  // is accepted, and Parser::ReadVop leaves out its S-VOPs.
  vol.no_of_sprite_warping_points = reader.GetBits(6);
  if (vol.no_of_sprite_warping_points > kMaxWarpingPoints) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"Error: %d sprite_warping_points", vol.no_of_sprite_warping_points);
    return false;
  }
  vol.sprite_warping_accuracy = reader.GetBits(2);
  vol.sprite_brightness_change = reader.GetFlag();
  if (vol.sprite_enable == kStaticSprite) vol.low_latency_sprite_enable = reader.GetFlag();
  return true;
}

void ReadPrecision(BitParser& reader, ZEVMPEG4Vol& vol) {
  vol.not_8_bit = reader.GetFlag();
  vol.quant_precision = kDefaultQuantPrecision;
  // For ordinary 8-bit video the header ends this group here, and bits_per_pixel stays 0 rather
  // than 8.
  if (!vol.not_8_bit) return;
  vol.quant_precision = reader.GetBits(4);
  vol.bits_per_pixel = reader.GetBits(4);
  if (vol.bits_per_pixel != 8) ZEV_TRACE(ZEV_TRACE_ERROR, L"Error: N-bit not supported");
  if (vol.quant_precision != kDefaultQuantPrecision) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"Warn:quant precision %d", vol.quant_precision);
  }
}

// A weight of 0 ends the list, and the last one stands for the rest. An empty list leaves the default matrix.
ZEVMPEG4Matrix ReadMatrix(BitParser& reader, std::array<uint8_t, 64> values) {
  const bool loaded = reader.GetFlag();
  for (auto position = values.begin(); loaded && position != values.end(); ++position) {
    const uint8_t weight = reader.ReadByte();
    if (weight == 0) break;
    // Each weight overwrites the whole tail that the one before it filled. The weights 8, 16, 0
    // give 8 once and then 16 for the other 63 positions.
    std::fill(position, values.end(), weight);
  }
  return {loaded, values, values};
}

void ReadQuantisation(BitParser& reader, ZEVMPEG4Vol& vol) {
  ReadPrecision(reader, vol);
  // These three flags lie between the precision and quant_type, so they must be taken even though
  // the shape is not supported.
  if (vol.video_object_layer_shape == kGrayscaleShape) {
    vol.no_gray_quant_update = reader.GetFlag();
    vol.composition_method = reader.GetFlag();
    vol.linear_composition = reader.GetFlag();
  }
  vol.quant_type = reader.GetFlag();
  // With quant_type clear both matrices stay zero; the defaults are filled in only on this path.
  if (vol.quant_type) {
    vol.intra_quant_mat = ReadMatrix(reader, kDefaultIntraMatrix);
    vol.nonintra_quant_mat = ReadMatrix(reader, kDefaultNonIntraMatrix);
  }
}

void ReadCodingTools(BitParser& reader, ZEVMPEG4Vol& vol) {
  if (!IsVersion1(vol)) vol.quarter_sample = reader.GetFlag();
  vol.complexity_estimation_disable = reader.GetFlag();
  // The estimation header is not understood, so what follows is read from its bits.
  if (!vol.complexity_estimation_disable) ZEV_REPORT(Condition, 0, L"false");
  vol.resync_marker_disable = reader.GetFlag();
  vol.data_partitioned = reader.GetFlag();
  if (vol.data_partitioned) vol.reversible_vlc = reader.GetFlag();
  // A version 1 header goes straight on to the scalability flag, and the newpred and reduced
  // resolution fields stay 0.
  if (IsVersion1(vol)) return;
  vol.newpred_enable = reader.GetFlag();
  if (vol.newpred_enable) {
    vol.requested_upstream_message_type = reader.GetBits(2);
    vol.newpred_segment_type = reader.GetFlag();
  }
  vol.reduced_resolution_vop_enable = reader.GetFlag();
}

void ReadScalability(BitParser& reader, ZEVMPEG4Vol& vol) {
  if (!reader.GetFlag()) return;
  vol.hierarchy_type = reader.GetFlag();
  vol.ref_layer_id = reader.GetBits(4);
  vol.ref_layer_sampling_direc = reader.GetFlag();
  vol.hor_sampling_factor_n = reader.GetBits(5);
  vol.hor_sampling_factor_m = reader.GetBits(5);
  vol.vert_sampling_factor_n = reader.GetBits(5);
  vol.vert_sampling_factor_m = reader.GetBits(5);
  vol.enhancement_type = reader.GetFlag();
  // Set only when all four factors can serve as divisors or multipliers other than 0. Factors of
  // 2, 1, 2 and 0 leave it false, although the fields read above keep their values.
  vol.scalability = vol.hor_sampling_factor_n != 0 && vol.hor_sampling_factor_m != 0 &&
                    vol.vert_sampling_factor_n != 0 && vol.vert_sampling_factor_m != 0;
}

}  // namespace

std::optional<ZEVMPEG4Vol> ParseVideoObjectLayer(ByteSpan payload) {
  BitParser reader(payload);
  // The helpers skip absent elements without writing them, so the zeros here are the values those
  // fields end up with.
  ZEVMPEG4Vol vol = {};
  ReadIdentity(reader, vol);
  ReadAspectRatio(reader, vol);
  ReadControlParameters(reader, vol);
  ReadShape(reader, vol);
  if (!ReadTiming(reader, vol)) return std::nullopt;
  // For a binary-only shape nothing behind the timing is read, and the layer is accepted with
  // those fields at 0.
  if (vol.video_object_layer_shape != kBinaryOnlyShape) {
    ReadPictureFormat(reader, vol);
    if (!ReadSprite(reader, vol)) return std::nullopt;
    ReadQuantisation(reader, vol);
    ReadCodingTools(reader, vol);
    ReadScalability(reader, vol);
  }
  // No helper checks whether the payload ran out; this one test at the end covers all their reads.
  ZEV_CHECK(reader.Ok(), std::nullopt, L"The VOL header is cut short");
  return vol;
}

}  // namespace zev::mpeg4
