// The record that the H.265 parser writes for one access unit. It holds the DXVA buffers ready for the driver, and
// crosses module boundaries, so its layout is fixed. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev {

// DXVA_PicParams_HEVC. A picture's index is its slot in the parser, not its surface.
struct ZEVH265PictureParameters {
  static constexpr uint32_t kMaxTileColumns = 20;
  static constexpr uint32_t kMaxTileRows = 22;
  static constexpr uint32_t kMaxReferences = 15;
  static constexpr uint32_t kMaxSetSize = 8;

  // The entries of RefPicList: an index, or kMissingPicture for a reference that the stream has not brought, with
  // kLongTerm added where that applies. kUnused fills the rest of that list and of the three sets.
  static constexpr uint8_t kMissingPicture = 0x7F;
  static constexpr uint8_t kLongTerm = 0x80;
  static constexpr uint8_t kUnused = 0xFF;

  uint16_t PicWidthInMinCbsY;
  uint16_t PicHeightInMinCbsY;

  // wFormatAndSequenceInfoFlags
  uint16_t chroma_format_idc : 2;
  uint16_t separate_colour_plane_flag : 1;
  uint16_t bit_depth_luma_minus8 : 3;
  uint16_t bit_depth_chroma_minus8 : 3;
  uint16_t log2_max_pic_order_cnt_lsb_minus4 : 4;
  uint16_t NoPicReorderingFlag : 1;
  uint16_t NoBiPredFlag : 1;
  uint16_t ReservedBits1 : 1;

  uint8_t CurrPic;
  uint8_t sps_max_dec_pic_buffering_minus1;
  uint8_t log2_min_luma_coding_block_size_minus3;
  uint8_t log2_diff_max_min_luma_coding_block_size;
  uint8_t log2_min_transform_block_size_minus2;
  uint8_t log2_diff_max_min_transform_block_size;
  uint8_t max_transform_hierarchy_depth_inter;
  uint8_t max_transform_hierarchy_depth_intra;
  uint8_t num_short_term_ref_pic_sets;
  uint8_t num_long_term_ref_pics_sps;
  uint8_t num_ref_idx_l0_default_active_minus1;
  uint8_t num_ref_idx_l1_default_active_minus1;
  int8_t init_qp_minus26;
  uint8_t ucNumDeltaPocsOfRefRpsIdx;
  uint16_t wNumBitsForShortTermRPSInSlice;
  uint16_t ReservedBits2;

  // dwCodingParamToolFlags
  uint32_t scaling_list_enabled_flag : 1;
  uint32_t amp_enabled_flag : 1;
  uint32_t sample_adaptive_offset_enabled_flag : 1;
  uint32_t pcm_enabled_flag : 1;
  uint32_t pcm_sample_bit_depth_luma_minus1 : 4;
  uint32_t pcm_sample_bit_depth_chroma_minus1 : 4;
  uint32_t log2_min_pcm_luma_coding_block_size_minus3 : 2;
  uint32_t log2_diff_max_min_pcm_luma_coding_block_size : 2;
  uint32_t pcm_loop_filter_disabled_flag : 1;
  uint32_t long_term_ref_pics_present_flag : 1;
  uint32_t sps_temporal_mvp_enabled_flag : 1;
  uint32_t strong_intra_smoothing_enabled_flag : 1;
  uint32_t dependent_slice_segments_enabled_flag : 1;
  uint32_t output_flag_present_flag : 1;
  uint32_t num_extra_slice_header_bits : 3;
  uint32_t sign_data_hiding_enabled_flag : 1;
  uint32_t cabac_init_present_flag : 1;
  uint32_t ReservedBits3 : 5;

  // dwCodingSettingPicturePropertyFlags
  uint32_t constrained_intra_pred_flag : 1;
  uint32_t transform_skip_enabled_flag : 1;
  uint32_t cu_qp_delta_enabled_flag : 1;
  uint32_t pps_slice_chroma_qp_offsets_present_flag : 1;
  uint32_t weighted_pred_flag : 1;
  uint32_t weighted_bipred_flag : 1;
  uint32_t transquant_bypass_enabled_flag : 1;
  uint32_t tiles_enabled_flag : 1;
  uint32_t entropy_coding_sync_enabled_flag : 1;
  uint32_t uniform_spacing_flag : 1;
  uint32_t loop_filter_across_tiles_enabled_flag : 1;
  uint32_t pps_loop_filter_across_slices_enabled_flag : 1;
  uint32_t deblocking_filter_override_enabled_flag : 1;
  uint32_t pps_deblocking_filter_disabled_flag : 1;
  uint32_t lists_modification_present_flag : 1;
  uint32_t slice_segment_header_extension_present_flag : 1;
  uint32_t IrapPicFlag : 1;
  uint32_t IdrPicFlag : 1;
  uint32_t IntraPicFlag : 1;
  uint32_t ReservedBits4 : 13;

  int8_t pps_cb_qp_offset;
  int8_t pps_cr_qp_offset;
  uint8_t num_tile_columns_minus1;
  uint8_t num_tile_rows_minus1;
  uint16_t column_width_minus1[kMaxTileColumns - 1];
  uint16_t row_height_minus1[kMaxTileRows - 1];
  uint8_t diff_cu_qp_delta_depth;
  int8_t pps_beta_offset_div2;
  int8_t pps_tc_offset_div2;
  uint8_t log2_parallel_merge_level_minus2;

  int32_t CurrPicOrderCntVal;
  uint8_t RefPicList[kMaxReferences];
  uint8_t ReservedBits5;
  int32_t PicOrderCntValList[kMaxReferences];
  uint8_t RefPicSetStCurrBefore[kMaxSetSize];  // positions in RefPicList, as are the next two
  uint8_t RefPicSetStCurrAfter[kMaxSetSize];
  uint8_t RefPicSetLtCurr[kMaxSetSize];
  uint16_t ReservedBits6;
  uint16_t ReservedBits7;
  uint32_t StatusReportFeedbackNumber;
};

// DXVA_Qmatrix_HEVC: the lists of each sizeId, their coefficients in coded order.
struct ZEVH265Matrices {
  uint8_t ucScalingLists0[6][16];
  uint8_t ucScalingLists1[6][64];
  uint8_t ucScalingLists2[6][64];
  uint8_t ucScalingLists3[2][64];
  uint8_t ucScalingListDCCoefSizeID2[6];
  uint8_t ucScalingListDCCoefSizeID3[2];
};

struct ZEVParsedDataH265 {
  static constexpr uint32_t kMaxBitstreamSize = 8'000'000;

  // The NAL units as they came, each behind 00 00 01, without parameter sets, delimiters and SEI.
  uint8_t bitstream[kMaxBitstreamSize];
  uint32_t bitstreamSize;
  ZEVH265PictureParameters pictureParameters;
  ZEVH265Matrices matrices;  // meaningless unless scaling_list_enabled_flag is set
  uint8_t reserved[24];      // not written
};

static_assert(offsetof(ZEVH265PictureParameters, pps_cb_qp_offset) == 32);
static_assert(offsetof(ZEVH265PictureParameters, CurrPicOrderCntVal) == 120);
static_assert(sizeof(ZEVH265PictureParameters) == 232);
static_assert(sizeof(ZEVH265Matrices) == 1'000);
static_assert(offsetof(ZEVParsedDataH265, pictureParameters) == 8'000'004);
static_assert(offsetof(ZEVParsedDataH265, matrices) == 8'000'236);
static_assert(sizeof(ZEVParsedDataH265) == 8'001'260);

}  // namespace zev
