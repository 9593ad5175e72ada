// The picture parameters of the two decoder profiles for MPEG-4 Part 2. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zev::dxva {

#pragma pack(push, 1)

// The maker's profile. It says nothing of the VOP: the driver reads that header from the bitstream.
struct Mpeg4Parameters {
  // Four integers of 4 bytes put the reserved bytes at offset 16. The order and width of the
  // members are the driver's layout and must not change.
  int32_t decodedPictureIndex;
  int32_t forwardReferenceIndex;
  int32_t backwardReferenceIndex;
  uint32_t pictureOrder;
  uint8_t reserved0[5];
  uint8_t video_object_layer_verid;
  uint8_t video_object_layer_shape;
  // Packing puts this at the odd offset 23. Read and write it through the structure, as a plain
  // uint16_t pointer to it would be misaligned.
  uint16_t video_object_layer_width;
  uint16_t video_object_layer_height;
  uint16_t vop_time_increment_resolution;
  // Sixteen flags of one bit fill exactly bytes 29 and 30. One more would open another unit and
  // shift all that follows.
  uint16_t short_video_header : 1;
  uint16_t obmc_disable : 1;
  uint16_t interlaced : 1;
  uint16_t load_intra_quant_mat : 1;
  uint16_t load_nonintra_quant_mat : 1;
  uint16_t quarter_sample : 1;
  uint16_t complexity_estimation_disable : 1;
  uint16_t resync_marker_disable : 1;
  uint16_t data_partitioned : 1;
  uint16_t reversible_vlc : 1;
  uint16_t newpred_enable : 1;
  uint16_t reduced_resolution_vop_enable : 1;
  uint16_t scalability : 1;
  uint16_t reservedFlag : 1;
  uint16_t fixed_vop_rate : 1;
  uint16_t newpred_segment_type : 1;
  uint16_t reserved1;
  uint8_t quant_type;
  // Filled only when quant_type is not 0.
  std::array<uint8_t, 64> intra_quant_mat;
  std::array<uint8_t, 64> nonintra_quant_mat;
  uint8_t sprite_enable;
  uint16_t sprite_width;
  uint16_t sprite_height;
  uint16_t sprite_left_coordinate;
  uint16_t sprite_top_coordinate;
  uint8_t no_of_sprite_warping_points;
  uint8_t sprite_warping_accuracy;
  uint8_t sprite_brightness_change;
  uint8_t low_latency_sprite_enable;
  // Pads the block from offset 175 to 256 bytes.
  uint8_t reserved2[81];
};

// The published advanced simple profile: DXVA_PicParams_MPEG4_PART2.
struct PicParamsMpeg4Part2 {
  uint8_t short_video_header;
  uint8_t vop_coding_type;
  uint8_t vop_quant;
  uint16_t wDecodedPictureIndex;
  uint16_t wDeblockedPictureIndex;
  uint16_t wForwardRefPictureIndex;
  uint16_t wBackwardRefPictureIndex;
  uint16_t vop_time_increment_resolution;
  // In both arrays entry 0 counts frames and entry 1 fields.
  int32_t TRB[2];
  int32_t TRD[2];
  // The widths from here to alternate_vertical_scan_flag add up to 16 bits: 2, nine single ones, 3
  // and two more single ones.
  uint16_t unPicPostProc : 2;
  uint16_t interlaced : 1;
  uint16_t quant_type : 1;
  uint16_t quarter_sample : 1;
  uint16_t resync_marker_disable : 1;
  uint16_t data_partitioned : 1;
  uint16_t reversible_vlc : 1;
  uint16_t reduced_resolution_vop_enable : 1;
  uint16_t vop_coded : 1;
  uint16_t vop_rounding_type : 1;
  uint16_t intra_dc_vlc_thr : 3;
  uint16_t top_field_first : 1;
  uint16_t alternate_vertical_scan_flag : 1;
  uint8_t profile_and_level_indication;
  uint8_t video_object_layer_verid;
  uint16_t vop_width;
  uint16_t vop_height;
  uint16_t wSpriteBitFields;
  int16_t warping_mv[4][2];
  // This byte is shared as 3 + 3 + 2 bits.
  uint8_t vop_fcode_forward : 3;
  uint8_t vop_fcode_backward : 3;
  uint8_t reservedBits : 2;
  uint16_t StatusReportFeedbackNumber;
  uint16_t Reserved16BitsA;
  uint16_t Reserved16BitsB;
};

#pragma pack(pop)

// The size alone would miss two changes that cancel out, so offsets in the middle are pinned too.
// Here it is 16 + 5 + 2 + 6 + 2 + 2 = 33.
static_assert(offsetof(Mpeg4Parameters, quant_type) == 33);
static_assert(offsetof(Mpeg4Parameters, sprite_enable) == 162);
static_assert(sizeof(Mpeg4Parameters) == 256);

// 3 + 10 + 16 + 2 = 31 bytes come before it; without the packing, padding would push it further.
static_assert(offsetof(PicParamsMpeg4Part2, profile_and_level_indication) == 31);
static_assert(sizeof(PicParamsMpeg4Part2) == 62);

}  // namespace zev::dxva
