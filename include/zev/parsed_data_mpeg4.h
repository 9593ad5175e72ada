// The record that the MPEG-4 Part 2 parser writes for one coded VOP and that the decode engines read. It crosses module
// boundaries, so its layout is fixed. Plain C++.
//
// Syntax elements carry their names of ISO/IEC 14496-2; one that the stream leaves out is 0 unless a comment says
// otherwise, and so is everything reserved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zev {

// vop_coding_type, Table 6-20.
enum ZEV_MPEG4_VOP_TYPE : int32_t {
  ZEV_MPEG4_VOP_I = 0,
  ZEV_MPEG4_VOP_P = 1,
  ZEV_MPEG4_VOP_B = 2,
  ZEV_MPEG4_VOP_S = 3,  // never in a record of the parser
};

// A matrix from the stream is in its zigzag order; the default one is row by row.
struct ZEVMPEG4Matrix {
  uint32_t loaded;
  std::array<uint8_t, 64> values;
  std::array<uint8_t, 64> copy;
};

// VideoObjectLayer(), 6.2.3
struct ZEVMPEG4Vol {
  uint32_t reserved0[2];
  uint32_t random_accessible_vol;
  uint32_t reserved1;
  uint32_t video_object_type_indication;
  uint32_t reserved2;
  uint32_t video_object_layer_verid;  // 1 when left out
  uint32_t video_object_layer_priority;
  uint32_t aspect_ratio_info;
  uint32_t par_width;  // from Table 6-12 when left out
  uint32_t par_height;
  uint32_t vol_control_parameters;
  uint32_t chroma_format;
  uint32_t low_delay;
  uint32_t video_object_layer_shape;
  uint32_t video_object_layer_shape_extension;
  uint32_t vop_time_increment_resolution;
  uint32_t fixed_vop_rate;
  uint32_t fixed_vop_time_increment;  // 1 when left out
  uint32_t video_object_layer_width;
  uint32_t video_object_layer_height;
  uint32_t interlaced;
  uint32_t obmc_disable;
  uint32_t sprite_enable;
  uint32_t sprite_width;
  uint32_t sprite_height;
  uint32_t sprite_left_coordinate;
  uint32_t sprite_top_coordinate;
  uint32_t no_of_sprite_warping_points;
  uint32_t sprite_warping_accuracy;
  uint32_t sprite_brightness_change;
  uint32_t low_latency_sprite_enable;
  uint32_t not_8_bit;
  uint32_t quant_precision;  // 5 when left out
  uint32_t bits_per_pixel;
  uint32_t no_gray_quant_update;
  uint32_t composition_method;
  uint32_t linear_composition;
  uint32_t quant_type;
  ZEVMPEG4Matrix intra_quant_mat;
  ZEVMPEG4Matrix nonintra_quant_mat;
  uint32_t quarter_sample;
  uint32_t complexity_estimation_disable;
  uint32_t resync_marker_disable;
  uint32_t data_partitioned;
  uint32_t reversible_vlc;
  uint32_t newpred_enable;
  uint32_t requested_upstream_message_type;
  uint32_t newpred_segment_type;
  uint32_t reduced_resolution_vop_enable;
  uint32_t scalability;  // 0 also when a sampling factor is
  uint32_t hierarchy_type;
  uint32_t ref_layer_id;
  uint32_t ref_layer_sampling_direc;
  uint32_t hor_sampling_factor_n;
  uint32_t hor_sampling_factor_m;
  uint32_t vert_sampling_factor_n;
  uint32_t vert_sampling_factor_m;
  uint32_t enhancement_type;
};

// VideoObjectPlane(), 6.2.5
struct ZEVMPEG4Vop {
  ZEV_MPEG4_VOP_TYPE vop_coding_type;
  uint32_t modulo_time_base;  // the number of its 1 bits
  uint32_t vop_time_increment;
  uint32_t vop_coded;
  uint32_t vop_id;
  uint32_t vop_id_for_prediction_indication;
  uint32_t vop_id_for_prediction;
  uint32_t vop_rounding_type;
  uint32_t vop_reduced_resolution;
  uint32_t vop_width;
  uint32_t vop_height;
  uint32_t vop_horizontal_mc_spatial_ref;
  uint32_t vop_vertical_mc_spatial_ref;
  uint32_t background_composition;
  uint32_t change_conv_ratio_disable;
  uint32_t vop_constant_alpha;
  uint32_t vop_constant_alpha_value;
  uint32_t intra_dc_vlc_thr;
  uint32_t top_field_first;
  uint32_t alternate_vertical_scan_flag;
  uint32_t vop_quant;
  uint32_t reserved0[3];
  uint32_t vop_fcode_forward;
  uint32_t vop_fcode_backward;
  uint32_t vop_shape_coding_type;
  uint32_t reserved1[11];
};

// The two halves of profile_and_level_indication.
struct ZEVMPEG4ProfileAndLevel {
  uint32_t profile;
  uint32_t level;
};

// The distances of direct mode (7.6.9.5, 7.7.2.2): TRB from the past reference to the B-VOP, TRD from the past
// reference to the future one. A VOP that does not set one has that of the VOP before it.
struct ZEVMPEG4Distances {
  int32_t frameTRB;  // in ticks of vop_time_increment_resolution
  int32_t fieldTRB;  // in fields
  int32_t frameTRD;
  int32_t fieldTRD;

  bool operator==(const ZEVMPEG4Distances&) const = default;
};

struct ZEVParsedDataMPEG4 {
  static constexpr size_t kBitstreamRoom = 2'097'152;

  uint32_t pictureNumber;  // counts the parser's records from 0
  ZEVMPEG4Vol vol;
  ZEVMPEG4Vop vop;
  ZEVMPEG4ProfileAndLevel profileAndLevel;
  ZEVMPEG4Distances distances;
  uint8_t bitstream[kBitstreamRoom];  // from the VOP's start code on
  uint32_t bitstreamSize;
};

static_assert(offsetof(ZEVParsedDataMPEG4, vol.video_object_layer_verid) == 28);
static_assert(offsetof(ZEVParsedDataMPEG4, vol.video_object_layer_width) == 80);
static_assert(offsetof(ZEVParsedDataMPEG4, vol.intra_quant_mat.values) == 164);
static_assert(offsetof(ZEVParsedDataMPEG4, vol.nonintra_quant_mat.values) == 296);
static_assert(offsetof(ZEVParsedDataMPEG4, vol.quarter_sample) == 424);
static_assert(offsetof(ZEVParsedDataMPEG4, vop) == 496);
static_assert(offsetof(ZEVParsedDataMPEG4, vop.vop_quant) == 576);
static_assert(offsetof(ZEVParsedDataMPEG4, vop.vop_fcode_forward) == 592);
static_assert(offsetof(ZEVParsedDataMPEG4, profileAndLevel) == 648);
static_assert(offsetof(ZEVParsedDataMPEG4, bitstream) == 672);
static_assert(sizeof(ZEVParsedDataMPEG4) == 2'097'828);

}  // namespace zev
