/*
 * Turns the bits of an H.265 sequence parameter set into an Sps, checking ranges on the way.
 * ReadSPS calls the helpers in bitstream order, and they fill parts of one zeroed Sps. Later steps
 * take field widths and limits from values stored earlier, so the calls cannot be reordered. The
 * helpers carry on after a failure; ReadSPS looks at the reader's Ok() once, at the end.
 */
#include "parsers/h265/sps.h"

#include <algorithm>

#include "parsers/h265/scaling_lists.h"

namespace zev::h265 {
namespace {

constexpr uint32_t kMaxSubLayers = 7;
constexpr uint32_t kMaxShortTermSets = 64;
constexpr uint32_t kMaxLongTermPictures = 32;
// The standard has one depth more, for which the picture parameters have no bit.
constexpr uint32_t kMaxBitDepthMinus8 = 7;

// Every profile has coding tree blocks of 16 to 64 samples. Transform and PCM blocks have 32 at most.
constexpr uint32_t kMinCtbLog2Size = 4;
constexpr uint32_t kMaxCtbLog2Size = 6;
// A tree block of 16 samples gives 4, one of 64 gives 5.
uint32_t MaxBlockLog2Size(const Sps& sps) { return std::min(sps.CtbLog2SizeY(), 5u); }

// H.265 7.3.3
void SkipProfileTierLevel(ExpGolombReader& reader, uint32_t maxNumSubLayersMinus1) {
  constexpr uint32_t kProfileBits = 88;
  constexpr uint32_t kLevelBits = 8;
  reader.SkipBits(kProfileBits + kLevelBits);
  if (maxNumSubLayersMinus1 == 0) return;

  // The flags of all sub-layers come before any of their data, so the sizes are summed first. Two
  // sub-layers with flags 1, 1 and 0, 1 have 88 + 8 + 8 = 104 bits.
  uint32_t subLayerBits = 0;
  for (uint32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
    if (reader.ReadFlag()) subLayerBits += kProfileBits;
    if (reader.ReadFlag()) subLayerBits += kLevelBits;
  }
  // Flags and padding together fill 16 bits: for two sub-layers, 4 and 2 * 6.
  reader.SkipBits(2 * (8 - maxNumSubLayersMinus1));  // reserved_zero_2bits
  reader.SkipBits(subLayerBits);
}

// Cuts the window down from the full picture, whose right and bottom edges must be set before.
// Offsets count chroma samples: in 4:2:0, a height of 1088 with a bottom offset of 4 leaves 1088 -
// 2 * 4 = 1080 rows.
void ReadConformanceWindow(ExpGolombReader& reader, Sps& sps) {
  // H.265 Table 6-1
  const int32_t SubWidthC = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
  const int32_t SubHeightC = sps.chroma_format_idc == 1 ? 2 : 1;
  const auto readOffset = [&reader] { return static_cast<int32_t>(reader.ReadUE(0, kMaxSide)); };
  ZEVRect& window = sps.conformanceWindow;
  window.left += SubWidthC * readOffset();
  window.right -= SubWidthC * readOffset();
  window.top += SubHeightC * readOffset();
  window.bottom -= SubHeightC * readOffset();
  // Offsets that are each in range can still meet or cross as a pair.
  if (window.Width() <= 0 || window.Height() <= 0) reader.Fail();
}

void ReadPictureFormat(ExpGolombReader& reader, Sps& sps) {
  sps.chroma_format_idc = reader.ReadUE(0, 3);
  if (sps.chroma_format_idc == 3) sps.separate_colour_plane_flag = reader.ReadFlag();
  sps.conformanceWindow.right = sps.pic_width_in_luma_samples = reader.ReadUE(1, kMaxSide);
  sps.conformanceWindow.bottom = sps.pic_height_in_luma_samples = reader.ReadUE(1, kMaxSide);
  if (reader.ReadFlag()) ReadConformanceWindow(reader, sps);
  sps.bit_depth_luma_minus8 = reader.ReadUE(0, kMaxBitDepthMinus8);
  sps.bit_depth_chroma_minus8 = reader.ReadUE(0, kMaxBitDepthMinus8);
}

// Either every sub-layer has its values, or those of the highest hold for all.
void ReadSubLayerOrdering(ExpGolombReader& reader, uint32_t subLayerCount, Sps& sps) {
  const bool sps_sub_layer_ordering_info_present_flag = reader.ReadFlag();
  uint32_t buffering = 0;
  for (uint32_t i = 0; i < subLayerCount; ++i) {
    if (i == 0 || sps_sub_layer_ordering_info_present_flag) {
      buffering = reader.ReadUE(0, kMaxReferences);
      reader.SkipExpGolomb();  // sps_max_num_reorder_pics
      reader.SkipExpGolomb();  // sps_max_latency_increase_plus1
    }
    // Pushed on each pass, read or not: three sub-layers with the flag clear and a coded 4 give 4,
    // 4, 4.
    sps.sps_max_dec_pic_buffering_minus1.push_back(buffering);
  }
}

void ReadBlockSizes(ExpGolombReader& reader, Sps& sps) {
  sps.log2_min_luma_coding_block_size_minus3 = reader.ReadUE(0, kMaxCtbLog2Size - 3);
  sps.log2_diff_max_min_luma_coding_block_size = reader.ReadUE(0, kMaxCtbLog2Size - sps.MinCbLog2SizeY());
  const uint32_t MinCbSizeY = 1 << sps.MinCbLog2SizeY();
  // Two values in range can still make a tree block of 8 samples (3 + 0). The picture must also
  // divide into smallest coding blocks: a height of 1080 passes with blocks of 8 and fails with
  // 16.
  if (sps.CtbLog2SizeY() < kMinCtbLog2Size || sps.pic_width_in_luma_samples % MinCbSizeY != 0 ||
      sps.pic_height_in_luma_samples % MinCbSizeY != 0) {
    reader.Fail();
  }

  // The smallest transform block is smaller than the smallest coding block.
  sps.log2_min_luma_transform_block_size_minus2 = reader.ReadUE(0, sps.log2_min_luma_coding_block_size_minus3);
  const uint32_t MinTbLog2SizeY = sps.log2_min_luma_transform_block_size_minus2 + 2;
  // The limit cannot wrap, as the smallest transform block is below the smallest coding block and
  // has 32 samples at most. Tree blocks of 64 and transform blocks of 4 give 5 - 2 = 3.
  sps.log2_diff_max_min_luma_transform_block_size = reader.ReadUE(0, MaxBlockLog2Size(sps) - MinTbLog2SizeY);
  sps.max_transform_hierarchy_depth_inter = reader.ReadUE(0, sps.CtbLog2SizeY() - MinTbLog2SizeY);
  sps.max_transform_hierarchy_depth_intra = reader.ReadUE(0, sps.CtbLog2SizeY() - MinTbLog2SizeY);
}

void ReadPcmFormat(ExpGolombReader& reader, Sps& sps) {
  // The limit is the luma bit depth less one: 10-bit video allows 2 + 7 = 9, which means 10 bits.
  sps.pcm_sample_bit_depth_luma_minus1 = reader.ReadBits(4, 0, sps.bit_depth_luma_minus8 + 7);
  sps.pcm_sample_bit_depth_chroma_minus1 = reader.ReadBits(4, 0, sps.bit_depth_chroma_minus8 + 7);
  const uint32_t maxMinus3 = MaxBlockLog2Size(sps) - 3;
  sps.log2_min_pcm_luma_coding_block_size_minus3 = reader.ReadUE(0, maxMinus3);
  sps.log2_diff_max_min_pcm_luma_coding_block_size =
      reader.ReadUE(0, maxMinus3 - sps.log2_min_pcm_luma_coding_block_size_minus3);
  sps.pcm_loop_filter_disabled_flag = reader.ReadFlag();
}

void ReadReferenceCandidates(ExpGolombReader& reader, Sps& sps) {
  const uint32_t num_short_term_ref_pic_sets = reader.ReadUE(0, kMaxShortTermSets);
  for (uint32_t i = 0; i < num_short_term_ref_pic_sets; ++i) {
    // H.265 lets a set be coded as a difference from an earlier one, so the sets read so far go
    // along.
    sps.shortTermSets.push_back(ReadShortTermSet(reader, sps.shortTermSets, SetOwner::Sps));
  }
  sps.long_term_ref_pics_present_flag = reader.ReadFlag();
  if (sps.long_term_ref_pics_present_flag) sps.longTermPictures.resize(reader.ReadUE(0, kMaxLongTermPictures));
  for (LongTermPicture& picture : sps.longTermPictures) picture = ReadLongTermPicture(reader, sps);
}

}  // namespace

std::optional<Sps> ReadSPS(ExpGolombReader& reader) {
  Sps sps = {};
  reader.SkipBits(4);  // sps_video_parameter_set_id
  const uint32_t sps_max_sub_layers_minus1 = reader.ReadBits(3, 0, kMaxSubLayers - 1);
  reader.SkipBits(1);  // sps_temporal_id_nesting_flag
  SkipProfileTierLevel(reader, sps_max_sub_layers_minus1);
  // Bounded so that the id can index ParameterSets::sps.
  sps.sps_seq_parameter_set_id = reader.ReadUE(0, kMaxSpsCount - 1);
  ReadPictureFormat(reader, sps);
  // Makes order count fields 4 to 16 bits wide; the long-term entries further on are read with
  // that width.
  sps.log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUE(0, 12);
  ReadSubLayerOrdering(reader, sps_max_sub_layers_minus1 + 1, sps);
  ReadBlockSizes(reader, sps);
  if (reader.ReadFlag()) {  // scaling_list_enabled_flag
    sps.scalingLists = reader.ReadFlag() ? ReadScalingListData(reader) : DefaultScalingLists();
  }
  sps.amp_enabled_flag = reader.ReadFlag();
  sps.sample_adaptive_offset_enabled_flag = reader.ReadFlag();
  sps.pcm_enabled_flag = reader.ReadFlag();
  if (sps.pcm_enabled_flag) ReadPcmFormat(reader, sps);
  ReadReferenceCandidates(reader, sps);
  sps.sps_temporal_mvp_enabled_flag = reader.ReadFlag();
  sps.strong_intra_smoothing_enabled_flag = reader.ReadFlag();
  // Decoding needs nothing of the VUI and the extensions that follow, so a flaw in them costs no picture.
  reader.SkipBits(2);
  if (!reader.Ok()) return std::nullopt;
  return sps;
}

LongTermPicture ReadLongTermPicture(ExpGolombReader& reader, const Sps& sps) {
  // Braced initialisers are evaluated from left to right, so the order count is read before the
  // flag, as coded.
  return {.PocLsbLt = reader.ReadBits(sps.OrderCountLsbBits()), .UsedByCurrPicLt = reader.ReadFlag()};
}

}  // namespace zev::h265
