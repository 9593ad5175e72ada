/*
 * Flattens a parsed SPS, a parsed PPS and one slice header into the structure that describes a
 * picture to the driver. FillPictureParameters is the way in: it runs the two copy helpers, which
 * write separate fields, and then adds the values that depend on the slice and its NAL unit.
 * Nothing is checked here. ReadSliceSegmentHeader gives out a header only if the PPS fits its SPS,
 * so the sets to pass are the pair that the slice was read with. Fields that are not assigned here
 * keep what the caller had in them.
 */
#include "parsers/h265/picture_parameters.h"

#include <algorithm>

namespace zev::h265 {
namespace {

void FillFromSps(const Sps& sps, ZEVH265PictureParameters& parameters) {
  // The size goes over in smallest coding blocks, not in samples: 1920 samples with blocks of 8 (a
  // log2 of 3) give 240. The shift would drop a remainder, but H.265 requires both sides to be
  // multiples of that block size.
  parameters.PicWidthInMinCbsY = sps.pic_width_in_luma_samples >> sps.MinCbLog2SizeY();
  parameters.PicHeightInMinCbsY = sps.pic_height_in_luma_samples >> sps.MinCbLog2SizeY();
  // The coded value goes over, not ChromaArrayType, which H.265 sets to 0 for separate colour
  // planes. The flag on the next line is what tells the two cases apart.
  parameters.chroma_format_idc = sps.chroma_format_idc;
  parameters.separate_colour_plane_flag = sps.separate_colour_plane_flag;
  parameters.bit_depth_luma_minus8 = sps.bit_depth_luma_minus8;
  parameters.bit_depth_chroma_minus8 = sps.bit_depth_chroma_minus8;
  parameters.log2_max_pic_order_cnt_lsb_minus4 = sps.log2_max_pic_order_cnt_lsb_minus4;
  parameters.sps_max_dec_pic_buffering_minus1 = sps.sps_max_dec_pic_buffering_minus1.front();
  parameters.log2_min_luma_coding_block_size_minus3 = sps.log2_min_luma_coding_block_size_minus3;
  parameters.log2_diff_max_min_luma_coding_block_size = sps.log2_diff_max_min_luma_coding_block_size;
  parameters.log2_min_transform_block_size_minus2 = sps.log2_min_luma_transform_block_size_minus2;
  parameters.log2_diff_max_min_transform_block_size = sps.log2_diff_max_min_luma_transform_block_size;
  parameters.max_transform_hierarchy_depth_inter = sps.max_transform_hierarchy_depth_inter;
  parameters.max_transform_hierarchy_depth_intra = sps.max_transform_hierarchy_depth_intra;
  // H.265 allows an SPS at most 64 short-term sets and 32 long-term pictures, so both counts fit
  // in eight bits.
  parameters.num_short_term_ref_pic_sets = static_cast<uint8_t>(sps.shortTermSets.size());
  parameters.num_long_term_ref_pics_sps = static_cast<uint8_t>(sps.longTermPictures.size());
  // The presence of the lists serves as the flag. The coefficients themselves, whether from the
  // SPS or the PPS, are not copied here.
  parameters.scaling_list_enabled_flag = sps.scalingLists.has_value();
  parameters.amp_enabled_flag = sps.amp_enabled_flag;
  parameters.sample_adaptive_offset_enabled_flag = sps.sample_adaptive_offset_enabled_flag;
  parameters.pcm_enabled_flag = sps.pcm_enabled_flag;
  parameters.pcm_sample_bit_depth_luma_minus1 = sps.pcm_sample_bit_depth_luma_minus1;
  parameters.pcm_sample_bit_depth_chroma_minus1 = sps.pcm_sample_bit_depth_chroma_minus1;
  parameters.log2_min_pcm_luma_coding_block_size_minus3 = sps.log2_min_pcm_luma_coding_block_size_minus3;
  parameters.log2_diff_max_min_pcm_luma_coding_block_size = sps.log2_diff_max_min_pcm_luma_coding_block_size;
  parameters.pcm_loop_filter_disabled_flag = sps.pcm_loop_filter_disabled_flag;
  parameters.long_term_ref_pics_present_flag = sps.long_term_ref_pics_present_flag;
  parameters.sps_temporal_mvp_enabled_flag = sps.sps_temporal_mvp_enabled_flag;
  parameters.strong_intra_smoothing_enabled_flag = sps.strong_intra_smoothing_enabled_flag;
}

void FillFromPps(const Pps& pps, ZEVH265PictureParameters& parameters) {
  parameters.num_ref_idx_l0_default_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  parameters.num_ref_idx_l1_default_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  parameters.init_qp_minus26 = pps.init_qp_minus26;
  parameters.dependent_slice_segments_enabled_flag = pps.dependent_slice_segments_enabled_flag;
  parameters.output_flag_present_flag = pps.output_flag_present_flag;
  parameters.num_extra_slice_header_bits = pps.num_extra_slice_header_bits;
  parameters.sign_data_hiding_enabled_flag = pps.sign_data_hiding_enabled_flag;
  parameters.cabac_init_present_flag = pps.cabac_init_present_flag;
  parameters.constrained_intra_pred_flag = pps.constrained_intra_pred_flag;
  parameters.transform_skip_enabled_flag = pps.transform_skip_enabled_flag;
  parameters.cu_qp_delta_enabled_flag = pps.cu_qp_delta_enabled_flag;
  parameters.pps_slice_chroma_qp_offsets_present_flag = pps.pps_slice_chroma_qp_offsets_present_flag;
  parameters.weighted_pred_flag = pps.weighted_pred_flag;
  parameters.weighted_bipred_flag = pps.weighted_bipred_flag;
  parameters.transquant_bypass_enabled_flag = pps.transquant_bypass_enabled_flag;
  parameters.tiles_enabled_flag = pps.tiles_enabled_flag;
  parameters.entropy_coding_sync_enabled_flag = pps.entropy_coding_sync_enabled_flag;
  parameters.uniform_spacing_flag = pps.uniform_spacing_flag;
  parameters.loop_filter_across_tiles_enabled_flag = pps.loop_filter_across_tiles_enabled_flag;
  parameters.pps_loop_filter_across_slices_enabled_flag = pps.pps_loop_filter_across_slices_enabled_flag;
  parameters.deblocking_filter_override_enabled_flag = pps.deblocking_filter_override_enabled_flag;
  parameters.pps_deblocking_filter_disabled_flag = pps.pps_deblocking_filter_disabled_flag;
  parameters.lists_modification_present_flag = pps.lists_modification_present_flag;
  parameters.slice_segment_header_extension_present_flag = pps.slice_segment_header_extension_present_flag;
  parameters.pps_cb_qp_offset = pps.pps_cb_qp_offset;
  parameters.pps_cr_qp_offset = pps.pps_cr_qp_offset;
  parameters.num_tile_columns_minus1 = pps.num_tile_columns_minus1;
  parameters.num_tile_rows_minus1 = pps.num_tile_rows_minus1;
  parameters.diff_cu_qp_delta_depth = pps.diff_cu_qp_delta_depth;
  parameters.pps_beta_offset_div2 = pps.pps_beta_offset_div2;
  parameters.pps_tc_offset_div2 = pps.pps_tc_offset_div2;
  parameters.log2_parallel_merge_level_minus2 = pps.log2_parallel_merge_level_minus2;
  // Both arrays are copied whole, whatever the tile counts. ReadPPS starts from zeros, so entries
  // past the coded ones are 0, and all of them are with uniform spacing or without tiles. The copy
  // does not look at the size of its destination, which must hold as many elements as the array in
  // Pps.
  std::ranges::copy(pps.column_width_minus1, parameters.column_width_minus1);
  std::ranges::copy(pps.row_height_minus1, parameters.row_height_minus1);
}

}  // namespace

void FillPictureParameters(const Sps& sps, const Pps& pps, const NalUnit& unit, const SliceHeader& slice,
                           ZEVH265PictureParameters& parameters) {
  FillFromSps(sps, parameters);
  FillFromPps(pps, parameters);
  // For a set predicted from another, this is the size of that other set, not of the result: a set
  // that keeps 4 pictures out of a source of 3 and the source's own picture still gives 3. An IDR
  // slice carries no set, so it gives 0.
  parameters.ucNumDeltaPocsOfRefRpsIdx = slice.shortTermSet.sourceNumDeltaPocs;
  parameters.IrapPicFlag = unit.IsIrap();
  parameters.IdrPicFlag = unit.IsIdr();
  parameters.IntraPicFlag = slice.slice_type == SliceType::I;
}

}  // namespace zev::h265
