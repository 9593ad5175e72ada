// An H.265 picture parameter set, up to its extensions. Plain C++; no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "parsers/h265/sps.h"
#include "zev/parsed_data_h265.h"

namespace zev::h265 {

inline constexpr uint32_t kMaxPpsCount = 64;

// An element that the stream leaves out is 0 unless it has another value here.
struct Pps {
  uint32_t pps_pic_parameter_set_id;
  uint32_t pps_seq_parameter_set_id;
  bool dependent_slice_segments_enabled_flag;
  bool output_flag_present_flag;
  uint32_t num_extra_slice_header_bits;
  bool sign_data_hiding_enabled_flag;
  bool cabac_init_present_flag;
  uint32_t num_ref_idx_l0_default_active_minus1;
  uint32_t num_ref_idx_l1_default_active_minus1;
  int32_t init_qp_minus26;
  bool constrained_intra_pred_flag;
  bool transform_skip_enabled_flag;
  bool cu_qp_delta_enabled_flag;
  uint32_t diff_cu_qp_delta_depth;
  int32_t pps_cb_qp_offset;
  int32_t pps_cr_qp_offset;
  bool pps_slice_chroma_qp_offsets_present_flag;
  bool weighted_pred_flag;
  bool weighted_bipred_flag;
  bool transquant_bypass_enabled_flag;
  bool tiles_enabled_flag;
  bool entropy_coding_sync_enabled_flag;

  uint32_t num_tile_columns_minus1;
  uint32_t num_tile_rows_minus1;
  bool uniform_spacing_flag;
  std::array<uint16_t, ZEVH265PictureParameters::kMaxTileColumns - 1> column_width_minus1;
  std::array<uint16_t, ZEVH265PictureParameters::kMaxTileRows - 1> row_height_minus1;
  bool loop_filter_across_tiles_enabled_flag = true;

  bool pps_loop_filter_across_slices_enabled_flag;
  bool deblocking_filter_override_enabled_flag;
  bool pps_deblocking_filter_disabled_flag;
  int32_t pps_beta_offset_div2;
  int32_t pps_tc_offset_div2;
  std::optional<ZEVH265Matrices> scalingLists;  // with pps_scaling_list_data_present_flag
  bool lists_modification_present_flag;
  uint32_t log2_parallel_merge_level_minus2;
  bool slice_segment_header_extension_present_flag;
};

// H.265 7.3.2.3. Nothing for a set that is cut short or has a value out of range for any SPS.
std::optional<Pps> ReadPPS(ExpGolombReader& reader);

// The ranges that depend on the SPS, which may come later than the PPS: they are checked when a slice uses both.
bool FitsSps(const Pps& pps, const Sps& sps);

}  // namespace zev::h265
