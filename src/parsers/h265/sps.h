// What the picture parameters and the slice headers need of an H.265 sequence parameter set. Plain C++; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "parsers/h265/short_term_set.h"
#include "zev/parsed_data_h265.h"
#include "zev/types.h"

namespace zev::h265 {

inline constexpr uint32_t kMaxSpsCount = 16;
// H.265 A.4.1 at level 6.2: no side is longer than Sqrt(MaxLumaPs * 8) samples.
inline constexpr uint32_t kMaxSide = 16'888;

// A long-term reference as an SPS offers it or a slice codes it.
struct LongTermPicture {
  uint32_t PocLsbLt;
  bool UsedByCurrPicLt;
};

struct Sps {
  uint32_t MinCbLog2SizeY() const { return log2_min_luma_coding_block_size_minus3 + 3; }
  uint32_t CtbLog2SizeY() const { return MinCbLog2SizeY() + log2_diff_max_min_luma_coding_block_size; }
  uint32_t PicWidthInCtbsY() const { return ((pic_width_in_luma_samples - 1) >> CtbLog2SizeY()) + 1; }
  uint32_t PicHeightInCtbsY() const { return ((pic_height_in_luma_samples - 1) >> CtbLog2SizeY()) + 1; }
  uint32_t OrderCountLsbBits() const { return log2_max_pic_order_cnt_lsb_minus4 + 4; }
  int32_t MaxPicOrderCntLsb() const { return 1 << OrderCountLsbBits(); }

  uint32_t sps_seq_parameter_set_id;
  uint32_t chroma_format_idc;
  bool separate_colour_plane_flag;
  uint32_t pic_width_in_luma_samples;
  uint32_t pic_height_in_luma_samples;
  ZEVRect conformanceWindow;  // in luma samples; never empty
  uint32_t bit_depth_luma_minus8;
  uint32_t bit_depth_chroma_minus8;
  uint32_t log2_max_pic_order_cnt_lsb_minus4;
  std::vector<uint32_t> sps_max_dec_pic_buffering_minus1;  // of every sub-layer; never empty

  uint32_t log2_min_luma_coding_block_size_minus3;
  uint32_t log2_diff_max_min_luma_coding_block_size;
  uint32_t log2_min_luma_transform_block_size_minus2;
  uint32_t log2_diff_max_min_luma_transform_block_size;
  uint32_t max_transform_hierarchy_depth_inter;
  uint32_t max_transform_hierarchy_depth_intra;

  std::optional<ZEVH265Matrices> scalingLists;  // with scaling_list_enabled_flag: the set's own, or the defaults
  bool amp_enabled_flag;
  bool sample_adaptive_offset_enabled_flag;
  bool pcm_enabled_flag;
  uint32_t pcm_sample_bit_depth_luma_minus1;
  uint32_t pcm_sample_bit_depth_chroma_minus1;
  uint32_t log2_min_pcm_luma_coding_block_size_minus3;
  uint32_t log2_diff_max_min_pcm_luma_coding_block_size;
  bool pcm_loop_filter_disabled_flag;

  std::vector<ShortTermSet> shortTermSets;
  bool long_term_ref_pics_present_flag;
  std::vector<LongTermPicture> longTermPictures;
  bool sps_temporal_mvp_enabled_flag;
  bool strong_intra_smoothing_enabled_flag;
};

// H.265 7.3.2.2. Nothing for a set that is cut short or has a value out of range.
std::optional<Sps> ReadSPS(ExpGolombReader& reader);

LongTermPicture ReadLongTermPicture(ExpGolombReader& reader, const Sps& sps);

}  // namespace zev::h265
