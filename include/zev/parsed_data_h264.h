// The record that the H.264 parser writes for one coded picture (a frame, a field or one view of either) and that the
// decode engines read. It crosses module boundaries, so its layout is fixed. Plain C++.
//
// Syntax elements carry their names of ITU-T H.264; one that the stream leaves out is 0 unless a comment says
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/types.h"

namespace zev {

// H.264 Table 7-6; the values 5 to 9 are stored less 5.
enum ZEV_H264_SLICE_TYPE : int32_t {
  ZEV_H264_SLICE_P = 0,
  ZEV_H264_SLICE_B = 1,
  ZEV_H264_SLICE_I = 2,
  ZEV_H264_SLICE_SP = 3,
  ZEV_H264_SLICE_SI = 4,
};

// memory_management_control_operation, H.264 Table 7-9.
enum ZEV_H264_MMCO : int32_t {
  ZEV_H264_MMCO_END = 0,
  ZEV_H264_MMCO_UNMARK_SHORT_TERM = 1,
  ZEV_H264_MMCO_UNMARK_LONG_TERM = 2,
  ZEV_H264_MMCO_SHORT_TO_LONG_TERM = 3,
  ZEV_H264_MMCO_LIMIT_LONG_TERM = 4,
  ZEV_H264_MMCO_UNMARK_ALL = 5,
  ZEV_H264_MMCO_CURRENT_TO_LONG_TERM = 6,
};

// The scaling lists as a parameter set codes them, each in raster order.
struct ZEVH264ScalingMatrix {
  int32_t scaling_matrix_present_flag;
  int32_t scaling_list_present_flag[12];
  int32_t ScalingList4x4[6][16];
  int32_t ScalingList8x8[6][64];
  int32_t UseDefaultScalingMatrix4x4Flag[6];
  int32_t UseDefaultScalingMatrix8x8Flag[6];
};

// H.264 E.1.2
struct ZEVH264HrdParameters {
  static constexpr int32_t kMaxCpbCount = 32;

  int32_t cpb_cnt_minus1;
  int32_t bit_rate_scale;
  int32_t cpb_size_scale;
  uint32_t bit_rate_value_minus1[kMaxCpbCount];
  uint32_t cpb_size_value_minus1[kMaxCpbCount];
  int32_t cbr_flag[kMaxCpbCount];
  int32_t initial_cpb_removal_delay_length_minus1;
  int32_t cpb_removal_delay_length_minus1;
  int32_t dpb_output_delay_length_minus1;
  int32_t time_offset_length;
};

// H.264 E.1.1
struct ZEVH264VuiParameters {
  int32_t aspect_ratio_info_present_flag;
  int32_t aspect_ratio_idc;
  int32_t sar_width;
  int32_t sar_height;
  int32_t overscan_info_present_flag;
  int32_t overscan_appropriate_flag;
  int32_t video_signal_type_present_flag;
  int32_t video_format;
  int32_t video_full_range_flag;
  int32_t colour_description_present_flag;
  int32_t colour_primaries;
  int32_t transfer_characteristics;
  int32_t matrix_coefficients;  // 2 when absent
  int32_t chroma_loc_info_present_flag;
  int32_t chroma_sample_loc_type_top_field;
  int32_t chroma_sample_loc_type_bottom_field;
  int32_t timing_info_present_flag;
  uint32_t num_units_in_tick;
  uint32_t time_scale;
  int32_t fixed_frame_rate_flag;
  int32_t nal_hrd_parameters_present_flag;
  ZEVH264HrdParameters nalHrd;
  int32_t vcl_hrd_parameters_present_flag;
  ZEVH264HrdParameters vclHrd;
  int32_t low_delay_hrd_flag;
  int32_t pic_struct_present_flag;
  int32_t bitstream_restriction_flag;
  int32_t motion_vectors_over_pic_boundaries_flag;
  int32_t max_bytes_per_pic_denom;
  int32_t max_bits_per_mb_denom;
  int32_t log2_max_mv_length_vertical;  // the stream codes the horizontal length first
  int32_t log2_max_mv_length_horizontal;
  int32_t max_num_reorder_frames;
  int32_t max_dec_frame_buffering;
};

// H.264 H.7.3.2.1.4. Of the level values and their operation points only the first ones are kept, and the counts say
// how many.
struct ZEVH264SpsMvcExtension {
  static constexpr int32_t kMaxViews = 16;
  static constexpr int32_t kMaxLevels = 2;
  static constexpr int32_t kMaxOperationPoints = 2;
  static constexpr int32_t kMaxTargetViews = 15;

  // One of the four inter-view reference lists, for every view.
  struct References {
    int32_t count[kMaxViews];
    int32_t view_id[kMaxViews][16];
  };

  int32_t num_views_minus1;
  int32_t view_id[kMaxViews];
  References anchorRefs[2];  // list 0, list 1
  References nonAnchorRefs[2];
  int32_t num_level_values_signalled_minus1;
  int32_t level_idc[kMaxLevels];
  int32_t num_applicable_ops_minus1[kMaxLevels];
  int32_t applicable_op_temporal_id[kMaxLevels][kMaxOperationPoints];
  int32_t applicable_op_num_target_views_minus1[kMaxLevels][kMaxOperationPoints];
  int32_t applicable_op_target_view_id[kMaxLevels][kMaxOperationPoints][kMaxTargetViews];
  int32_t applicable_op_num_views_minus1[kMaxLevels][kMaxOperationPoints];
};

// H.264 7.3.2.1.1
struct ZEVH264Sps {
  int32_t valid;
  int32_t profile_idc;
  int32_t constraint_set0_flag;
  int32_t constraint_set1_flag;
  int32_t constraint_set2_flag;
  int32_t constraint_set3_flag;
  int32_t level_idc;
  int32_t seq_parameter_set_id;
  int32_t chroma_format_idc;  // 1 when absent
  ZEVH264ScalingMatrix scaling;
  int32_t bit_depth_luma_minus8;
  int32_t bit_depth_chroma_minus8;
  int32_t log2_max_frame_num_minus4;
  int32_t pic_order_cnt_type;
  int32_t log2_max_pic_order_cnt_lsb_minus4;
  int32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  int32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[256];
  int32_t max_num_ref_frames;
  int32_t gaps_in_frame_num_value_allowed_flag;
  int32_t pic_width_in_mbs_minus1;
  int32_t pic_height_in_map_units_minus1;
  int32_t frame_mbs_only_flag;
  int32_t mb_adaptive_frame_field_flag;
  int32_t direct_8x8_inference_flag;
  int32_t frame_cropping_flag;
  int32_t frame_crop_left_offset;
  int32_t frame_crop_right_offset;
  int32_t frame_crop_top_offset;
  int32_t frame_crop_bottom_offset;
  int32_t vui_parameters_present_flag;
  ZEVH264VuiParameters vui;
  int32_t separate_colour_plane_flag;
  ZEVH264SpsMvcExtension mvc;
};

// H.264 7.3.2.2
struct ZEVH264Pps {
  static constexpr int32_t kMaxSliceGroups = 8;

  int32_t valid;
  int32_t pic_parameter_set_id;
  int32_t seq_parameter_set_id;
  int32_t entropy_coding_mode_flag;
  int32_t transform_8x8_mode_flag;
  ZEVH264ScalingMatrix scaling;
  int32_t bottom_field_pic_order_in_frame_present_flag;
  int32_t num_slice_groups_minus1;
  int32_t slice_group_map_type;
  int32_t run_length_minus1[kMaxSliceGroups];
  int32_t top_left[kMaxSliceGroups];
  int32_t bottom_right[kMaxSliceGroups];
  int32_t slice_group_change_direction_flag;
  int32_t slice_group_change_rate_minus1;
  int32_t pic_size_in_map_units_minus1;
  int32_t reserved;  // 0; the slice_group_id of each map unit is not kept
  int32_t num_ref_idx_l0_default_active_minus1;
  int32_t num_ref_idx_l1_default_active_minus1;
  int32_t weighted_pred_flag;
  int32_t weighted_bipred_idc;
  int32_t pic_init_qp_minus26;
  int32_t pic_init_qs_minus26;
  int32_t chroma_qp_index_offset;
  int32_t second_chroma_qp_index_offset;  // chroma_qp_index_offset when absent
  int32_t deblocking_filter_control_present_flag;
  int32_t constrained_intra_pred_flag;
  int32_t redundant_pic_cnt_present_flag;
};

// The lists in force for a picture after the fall-back rules, each in raster order.
struct ZEVH264ScalingLists {
  int32_t lists4x4[6][16];  // intra Y, Cb, Cr, then inter Y, Cb, Cr
  int32_t lists8x8[2][64];  // intra Y, inter Y
};

// H.264 7.3.3.2. An entry whose flag was 0 stays 0.
struct ZEVH264PredWeightTable {
  struct Entry {
    int32_t weight;
    int32_t offset;
  };

  int32_t luma_log2_weight_denom;
  int32_t chroma_log2_weight_denom;
  int32_t luma_weight_flag[2];  // by list: the flag of the last reference index
  int32_t chroma_weight_flag[2];
  Entry luma[48][2];       // by reference index and list
  Entry chroma[48][2][2];  // by reference index, list and component (Cb, Cr)
};

// Only the place and the size are the slice's own: every other value is that of the picture's last slice.
struct ZEVH264Slice {
  uint32_t offset;  // of its start code in the bitstream
  uint32_t size;    // with the start code; the last slice's also covers the padding
  int32_t first_mb_in_slice;
  int32_t FilterOffsetA;
  int32_t FilterOffsetB;
  int32_t disable_deblocking_filter_idc;
  ZEV_H264_SLICE_TYPE slice_type;
  ZEVH264PredWeightTable weights;  // the last table that the stream carried
  uint8_t reserved[18'432];        // 0
  int32_t SliceQPY;
};

// H.264 7.3.3.3
struct ZEVH264MemoryOperation {
  ZEV_H264_MMCO memory_management_control_operation;
  int32_t difference_of_pic_nums_minus1;
  int32_t long_term_pic_num;
  int32_t long_term_frame_idx;
  int32_t max_long_term_frame_idx_plus1;
};

// The slices past sliceCount and the bitstream past bitstreamSize are not written.
struct ZEVParsedDataH264 {
  static constexpr uint32_t kMaxBitstreamSize = 8'000'000;
  static constexpr int32_t kMaxSlices = 138;
  static constexpr int32_t kMaxMemoryOperations = 20;

  int32_t TopFieldOrderCnt;  // a field picture leaves the other field's count as it was
  int32_t BottomFieldOrderCnt;
  int32_t pictureIndex;  // how many pictures the parser finished before this one
  int32_t isIntra;       // the last slice is an I slice
  int32_t bottom_field_flag;
  int32_t field_pic_flag;
  int32_t nal_ref_idc;
  int32_t frame_num;
  int32_t sp_for_switch_flag;       // of the stream's last SP slice
  int32_t pic_struct_present_flag;  // these two as of the stream's last picture timing message
  int32_t pic_struct;
  ZEVH264Sps sps;
  ZEVH264Pps pps;  // of the last slice
  ZEVH264ScalingLists scalingLists;
  uint8_t bitstream[kMaxBitstreamSize];  // the slices behind start codes, then 1 to 256 bytes of 0
  uint32_t bitstreamSize;                // a multiple of 256
  int32_t sliceCount;
  int32_t IdrPicFlag;
  int32_t direct_spatial_mv_pred_flag;  // of the stream's last B slice
  int32_t cabac_init_idc;
  int32_t followsUnmarkAll;  // the picture before this one carried ZEV_H264_MMCO_UNMARK_ALL
  int32_t long_term_reference_flag;
  ZEVRect crop;
  ZEVH264Slice slices[kMaxSlices];
  ZEVH264MemoryOperation memoryOperations[kMaxMemoryOperations];  // up to ZEV_H264_MMCO_END
  int32_t adaptive_ref_pic_marking_mode_flag;
  int32_t MaxFrameNum;
  ZEV_H264_SLICE_TYPE slice_type;
};

// The view that a record belongs to. Drivers receive these bytes as they stand.
struct ZEVH264ViewInfo {
  struct References {
    uint16_t count;
    uint16_t view_id[15];
  };

  uint32_t viewCount;
  uint32_t reserved;
  uint16_t isSecondView;
  uint16_t view_id;
  References references[4];  // anchor list 0 and 1, then non-anchor list 0 and 1
};

// The record of a stereo stream, whose view 1 predicts from view 0.
struct ZEVParsedDataH264MVC {
  ZEVParsedDataH264 picture;
  ZEVH264ViewInfo view;
  uint8_t reserved[1'980];  // 0
};

static_assert(sizeof(ZEVH264HrdParameters) == 412);
static_assert(offsetof(ZEVH264Sps, scaling) == 36);
static_assert(offsetof(ZEVH264Sps, bit_depth_luma_minus8) == 2'056);
static_assert(offsetof(ZEVH264Sps, max_num_ref_frames) == 3'116);
static_assert(offsetof(ZEVH264Sps, vui) == 3'168);
static_assert(offsetof(ZEVH264Sps, vui.nalHrd) == 3'252);
static_assert(offsetof(ZEVH264Sps, vui.log2_max_mv_length_vertical) == 4'104);
static_assert(offsetof(ZEVH264Sps, mvc) == 4'124);
static_assert(offsetof(ZEVH264Sps, mvc.nonAnchorRefs) == 6'368);
static_assert(offsetof(ZEVH264Sps, mvc.num_level_values_signalled_minus1) == 8'544);
static_assert(sizeof(ZEVH264Sps) == 8'852);

static_assert(offsetof(ZEVH264Pps, scaling) == 20);
static_assert(offsetof(ZEVH264Pps, bottom_field_pic_order_in_frame_present_flag) == 2'040);
static_assert(offsetof(ZEVH264Pps, num_ref_idx_l0_default_active_minus1) == 2'164);
static_assert(sizeof(ZEVH264Pps) == 2'208);

static_assert(offsetof(ZEVH264Slice, weights.luma) == 52);
static_assert(offsetof(ZEVH264Slice, weights.chroma) == 820);
static_assert(offsetof(ZEVH264Slice, reserved) == 2'356);
static_assert(sizeof(ZEVH264Slice) == 20'792);

static_assert(offsetof(ZEVParsedDataH264, sps) == 44);
static_assert(offsetof(ZEVParsedDataH264, pps) == 8'896);
static_assert(offsetof(ZEVParsedDataH264, scalingLists) == 11'104);
static_assert(offsetof(ZEVParsedDataH264, bitstream) == 12'000);
static_assert(offsetof(ZEVParsedDataH264, IdrPicFlag) == 8'012'008);
static_assert(offsetof(ZEVParsedDataH264, crop) == 8'012'028);
static_assert(offsetof(ZEVParsedDataH264, slices) == 8'012'044);
static_assert(offsetof(ZEVParsedDataH264, memoryOperations) == 10'881'340);
static_assert(sizeof(ZEVParsedDataH264) == 10'881'752);

static_assert(offsetof(ZEVH264ViewInfo, references) == 12);
static_assert(sizeof(ZEVH264ViewInfo) == 140);
static_assert(sizeof(ZEVParsedDataH264MVC) == 10'883'872);

}  // namespace zev
