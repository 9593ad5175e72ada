/*
 * Parses a picture parameter set and later judges whether it suits a given SPS. ReadPPS takes the
 * elements strictly in stream order, with helpers for the optional tile and deblocking parts, and
 * looks at the reader's state once, at the end. At that time the SPS may be unknown, so ReadPPS
 * applies the widest limits that any SPS allows. FitsSps applies the narrower ones, and must have
 * passed before a slice relies on the pair.
 */
#include "parsers/h265/pps.h"

#include <numeric>
#include <span>

#include "parsers/h265/scaling_lists.h"

namespace zev::h265 {
namespace {

// The lowest initial QP falls by 6 for each bit of depth above 8: -26 for 8 bits, -38 for 10 and
// -74 for 16.
constexpr int32_t MinInitQpMinus26(uint32_t bitDepthMinus8) { return -26 - 6 * static_cast<int32_t>(bitDepthMinus8); }

void ReadTiles(ExpGolombReader& reader, Pps& pps) {
  pps.num_tile_columns_minus1 = reader.ReadUE(0, ZEVH265PictureParameters::kMaxTileColumns - 1);
  pps.num_tile_rows_minus1 = reader.ReadUE(0, ZEVH265PictureParameters::kMaxTileRows - 1);
  pps.uniform_spacing_flag = reader.ReadFlag();
  if (!pps.uniform_spacing_flag) {
    // The last column and the last row are not coded, since they get what is left of the picture.
    // The arrays are one shorter than the largest tile count for the same reason.
    for (uint32_t i = 0; i < pps.num_tile_columns_minus1; ++i) pps.column_width_minus1[i] = reader.ReadUE(0, kMaxSide);
    for (uint32_t i = 0; i < pps.num_tile_rows_minus1; ++i) pps.row_height_minus1[i] = reader.ReadUE(0, kMaxSide);
  }
  pps.loop_filter_across_tiles_enabled_flag = reader.ReadFlag();
}

void ReadDeblockingControl(ExpGolombReader& reader, Pps& pps) {
  pps.deblocking_filter_override_enabled_flag = reader.ReadFlag();
  pps.pps_deblocking_filter_disabled_flag = reader.ReadFlag();
  // The offsets are in the stream only while the filter is on; otherwise they stay 0.
  if (pps.pps_deblocking_filter_disabled_flag) return;
  pps.pps_beta_offset_div2 = reader.ReadSE(-6, 6);
  pps.pps_tc_offset_div2 = reader.ReadSE(-6, 6);
}

// Every tile, the last one too, needs a coding tree block at least.
bool TilesFit(uint32_t countMinus1, std::span<const uint16_t> sizesMinus1, uint32_t sideInCtbs) {
  // Starting from the count makes up for the "minus1" in each size. Three columns, the first two 5
  // and 4 blocks wide, give 2 + 4 + 3 = 9, which fits a side of 10 but not of 9. Sizes that were
  // not coded are 0, so uniform tiles are checked by their count alone.
  return std::accumulate(sizesMinus1.begin(), sizesMinus1.end(), countMinus1) < sideInCtbs;
}

}  // namespace

std::optional<Pps> ReadPPS(ExpGolombReader& reader) {
  Pps pps = {};
  pps.pps_pic_parameter_set_id = reader.ReadUE(0, kMaxPpsCount - 1);
  pps.pps_seq_parameter_set_id = reader.ReadUE(0, kMaxSpsCount - 1);
  pps.dependent_slice_segments_enabled_flag = reader.ReadFlag();
  pps.output_flag_present_flag = reader.ReadFlag();
  pps.num_extra_slice_header_bits = reader.ReadBits(3);
  pps.sign_data_hiding_enabled_flag = reader.ReadFlag();
  pps.cabac_init_present_flag = reader.ReadFlag();
  pps.num_ref_idx_l0_default_active_minus1 = reader.ReadUE(0, 14);
  pps.num_ref_idx_l1_default_active_minus1 = reader.ReadUE(0, 14);
  // Limited as for 16-bit video, the deepest there is. A value of -30 passes here, and FitsSps
  // then refuses it for 8 bits but takes it for 10.
  pps.init_qp_minus26 = reader.ReadSE(MinInitQpMinus26(8), 25);
  pps.constrained_intra_pred_flag = reader.ReadFlag();
  pps.transform_skip_enabled_flag = reader.ReadFlag();
  pps.cu_qp_delta_enabled_flag = reader.ReadFlag();
  if (pps.cu_qp_delta_enabled_flag) pps.diff_cu_qp_delta_depth = reader.ReadUE(0, 3);
  pps.pps_cb_qp_offset = reader.ReadSE(-12, 12);
  pps.pps_cr_qp_offset = reader.ReadSE(-12, 12);
  pps.pps_slice_chroma_qp_offsets_present_flag = reader.ReadFlag();
  pps.weighted_pred_flag = reader.ReadFlag();
  pps.weighted_bipred_flag = reader.ReadFlag();
  pps.transquant_bypass_enabled_flag = reader.ReadFlag();
  pps.tiles_enabled_flag = reader.ReadFlag();
  pps.entropy_coding_sync_enabled_flag = reader.ReadFlag();
  if (pps.tiles_enabled_flag) ReadTiles(reader, pps);
  pps.pps_loop_filter_across_slices_enabled_flag = reader.ReadFlag();
  // Neither this presence flag nor the next is kept, but each has to be read to stay in step with
  // the stream.
  if (reader.ReadFlag()) ReadDeblockingControl(reader, pps);
  if (reader.ReadFlag()) pps.scalingLists = ReadScalingListData(reader);
  pps.lists_modification_present_flag = reader.ReadFlag();
  pps.log2_parallel_merge_level_minus2 = reader.ReadUE(0, 4);
  pps.slice_segment_header_extension_present_flag = reader.ReadFlag();
  reader.SkipBits(1);  // pps_extension_present_flag
  if (!reader.Ok()) return std::nullopt;
  return pps;
}

bool FitsSps(const Pps& pps, const Sps& sps) {
  return pps.init_qp_minus26 >= MinInitQpMinus26(sps.bit_depth_luma_minus8) &&
         pps.diff_cu_qp_delta_depth <= sps.log2_diff_max_min_luma_coding_block_size &&
         pps.log2_parallel_merge_level_minus2 + 2 <= sps.CtbLog2SizeY() &&
         TilesFit(pps.num_tile_columns_minus1, pps.column_width_minus1, sps.PicWidthInCtbsY()) &&
         TilesFit(pps.num_tile_rows_minus1, pps.row_height_minus1, sps.PicHeightInCtbsY());
}

}  // namespace zev::h265
