// Parameter sets that the encoder at hand does not write, and damaged ones.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <bit>
#include <numeric>

#include "support/h265_parser_rig.h"

namespace zev::test::h265 {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The window counts in chroma samples, as left, right, top and bottom, while the crop is left,
// top, right and bottom. With 4:2:0 both directions double, so {1, 2, 3, 4} on 64 by 32 gives 2,
// 6, 64 - 4 = 60 and 32 - 8 = 24. With 4:2:2 only the horizontal ones do.
TEST(H265ParameterSets, GiveTheCropAndTheBufferSize) {
  const struct {
    Sps sps;
    ZEVRect crop;
    int dpbSize;
    // The driver is told the value of the lowest sub-layer, but the buffer size follows the
    // highest: 1 to 15 over seven sub-layers gives 1 here and 15 + 1 = 16 there. A single value of
    // 6 serves all four sub-layers of the last case.
    int lowestBufferingMinus1;
  } kCases[] = {
      {{.width = 1920, .height = 1088, .window = {{0, 0, 0, 4}}}, {0, 0, 1920, 1080}, 5, 4},
      {{.chromaFormat = 0, .window = {{1, 2, 3, 4}}}, {1, 3, 62, 28}, 5, 4},
      {{.chromaFormat = 1, .window = {{1, 2, 3, 4}}}, {2, 6, 60, 24}, 5, 4},
      {{.chromaFormat = 2, .window = {{1, 2, 3, 4}}}, {2, 3, 60, 28}, 5, 4},
      {{.chromaFormat = 3, .window = {{1, 2, 3, 4}}}, {1, 3, 62, 28}, 5, 4},
      {{.subLayers = 7, .bufferingMinus1 = {1, 2, 3, 4, 5, 6, 15}}, {0, 0, 64, 32}, 16, 1},
      {{.subLayers = 4, .bufferingMinus1 = {6}}, {0, 0, 64, 32}, 7, 6},
  };
  for (const auto& [sps, crop, dpbSize, lowest] : kCases) {
    ParserRig rig({sps});
    // The sets alone give the buffer size, but the crop stays empty until a picture uses them.
    EXPECT_EQ(ZEVRect{}, rig.parser.GetCropRect());
    EXPECT_EQ(dpbSize, rig.parser.GetDPBSize());
    const ZEVH265PictureParameters picture = rig.Picture({.order = 77});
    EXPECT_EQ(77, picture.CurrPicOrderCntVal);
    EXPECT_EQ(lowest, picture.sps_max_dec_pic_buffering_minus1);
    EXPECT_EQ(crop, rig.parser.GetCropRect());
  }
}

TEST(H265ParameterSets, SliceTakesTheSpsOfItsPpsAndIsDroppedWithoutEither) {
  const Sequence first;
  // 15 and 63 are the highest ids that an SPS and a PPS may have.
  const Sequence last{.sps = {.id = 15, .bufferingMinus1 = {2}, .width = 96}, .pps = {.id = 63, .spsId = 15}};
  ParserRig rig(first);
  EXPECT_FALSE(rig.Accepts(last.Write({kIdr})));
  // The slice is dropped, but its PPS is kept even though the SPS it names has not come: the next
  // sample brings only that SPS.
  EXPECT_FALSE(rig.Accepts(Join({Write(last.pps), last.Write({kIdr})})));
  EXPECT_EQ(12, rig.Parse(Join({Write(last.sps), last.Write({kIdr})})).pictureParameters.PicWidthInMinCbsY);
  EXPECT_EQ(3, rig.parser.GetDPBSize());
  // The first sequence is still stored, so a slice that names its PPS switches back without new
  // sets, to 64 / 8 = 8 blocks and a buffer of 5.
  EXPECT_EQ(8, rig.Picture({kIdr}).PicWidthInMinCbsY);
  EXPECT_EQ(5, rig.parser.GetDPBSize());
}

// Read through the platform's own declaration, which pins the bits that no encoded stream sets.
TEST(H265ParameterSets, RareToolsReachTheirFields) {
  // Bits takes the width first: two fields of four bits hold the depths less one, 6 and 4.
  const auto pcm = [](BitWriter& writer) { writer.Bits(4, 6).Bits(4, 4).UE(1).UE(1).Flag(true); };
  // Three columns and two rows, not uniform. The last column and row are not written, being what
  // remains: of ten blocks by four, the columns of 4 and 5 leave one, and the row of 3 leaves one.
  const auto tiles = [](BitWriter& writer) { writer.UE(2).UE(1).Flag(false).UE(3).UE(4).UE(2).Flag(false); };
  ParserRig rig({.sps = {.chromaFormat = 3,
                         .width = 320,
                         .height = 128,
                         .blockSizes = {1, 1, 1, 2, 2, 1},
                         .pcm = pcm,
                         .shortTermSets = {ExplicitSet({})},
                         .longTerm = {{{3}, {4}}}},
                 .pps = {.rareTools = true, .initQp = 3, .tiles = tiles, .mergeLevel = 5}});
  // The cast compiles only if both structures have the same size, and each field read below then
  // checks its place in the layout.
  const auto sent = std::bit_cast<DXVA_PicParams_HEVC>(rig.Picture({.order = 9}));
  // Taking the fields by value lets bit-fields through, which cannot bind to a non-const
  // reference, and gives them one type to compare.
  const auto values = [](auto... fields) { return std::vector<int>{static_cast<int>(fields)...}; };
  // The smallest coding block is 8 << 1 = 16, so 320 by 128 makes 20 by 8.
  EXPECT_THAT(values(sent.PicWidthInMinCbsY, sent.PicHeightInMinCbsY, sent.separate_colour_plane_flag,
                     sent.log2_min_transform_block_size_minus2, sent.CurrPicOrderCntVal),
              ElementsAre(20, 8, 1, 1, 9));
  EXPECT_THAT(values(sent.pcm_enabled_flag, sent.pcm_sample_bit_depth_luma_minus1,
                     sent.pcm_sample_bit_depth_chroma_minus1, sent.log2_min_pcm_luma_coding_block_size_minus3,
                     sent.log2_diff_max_min_pcm_luma_coding_block_size, sent.pcm_loop_filter_disabled_flag),
              ElementsAre(1, 6, 4, 1, 1, 1));
  // The record holds offsets: an initial QP of 3 becomes 3 - 26 = -23, and a merge level of 5
  // becomes 3.
  EXPECT_THAT(
      values(sent.num_short_term_ref_pic_sets, sent.num_long_term_ref_pics_sps, sent.num_extra_slice_header_bits,
             sent.num_ref_idx_l0_default_active_minus1, sent.num_ref_idx_l1_default_active_minus1, sent.init_qp_minus26,
             sent.log2_parallel_merge_level_minus2),
      ElementsAre(1, 2, 5, 3, 14, -23, 3));
  EXPECT_THAT(values(sent.num_tile_columns_minus1, sent.num_tile_rows_minus1, sent.uniform_spacing_flag,
                     sent.column_width_minus1[0], sent.column_width_minus1[1], sent.row_height_minus1[0],
                     sent.loop_filter_across_tiles_enabled_flag),
              ElementsAre(2, 1, 0, 3, 4, 2, 0));
  EXPECT_THAT(values(sent.long_term_ref_pics_present_flag, sent.dependent_slice_segments_enabled_flag,
                     sent.output_flag_present_flag, sent.cabac_init_present_flag, sent.tiles_enabled_flag,
                     sent.pps_slice_chroma_qp_offsets_present_flag, sent.deblocking_filter_override_enabled_flag,
                     sent.pps_deblocking_filter_disabled_flag, sent.lists_modification_present_flag,
                     sent.slice_segment_header_extension_present_flag),
              Each(1));
}

TEST(H265ParameterSets, DamagedSetNeverReplacesAGoodOne) {
  // Most entries break one limit. The block sizes give, in turn, a coding tree block of 8, one of
  // 128, a smallest transform as large as the smallest coding block, a transform of 32 in a tree
  // block of 16, and a transform depth of 3 where 2 is the most. The window of 16 and 16 takes 32
  // samples from each side of 64 and leaves none; the huge one overflows 32 bits once doubled. The
  // first scaling list refers to one before it, and the PCM entries exceed the bit depth and the
  // tree block.
  const Sps kBadSps[] = {
      {.id = 16},
      {.subLayers = 8},
      {.bufferingMinus1 = {16}},
      {.chromaFormat = 4},
      {.width = 0},
      {.width = 16'896},
      {.height = 36},
      {.window = {{16, 16, 0, 0}}},
      {.window = {{0, 0, 0, 0x7FFF'FFFF}}},
      {.bitDepth = 16},
      {.orderCountBits = 17},
      {.blockSizes = {0, 0, 0, 1, 0, 0}},
      {.blockSizes = {0, 4, 0, 2, 0, 0}},
      {.blockSizes = {0, 1, 1, 1, 0, 0}},
      {.blockSizes = {0, 1, 0, 3, 0, 0}},
      {.blockSizes = {0, 1, 0, 2, 0, 3}},
      {.scalingEnabled = true, .scalingLists = Code("0 010 01010101010101010101010101010101010101")},
      {.pcm = Code("1000 0111 1 1 0")},
      {.pcm = Code("0111 0111 010 010 0")},
      {.shortTermSets = {ExplicitSet({{-32'769}})}},
      {.shortTermSets = std::vector(65, Code("1 1 0"))},
      {.longTerm = std::vector<Reference>(33)},
  };
  // These values are out of range whatever the SPS says; the two tile codes ask for 21 columns and
  // 23 rows, where 20 and 22 are the most.
  const Pps kBadPps[] = {
      {.id = 64},
      {.spsId = 16},
      {.initQp = 52},
      {.qpDeltaDepth = 4},
      {.cbQpOffset = 13},
      {.tiles = Code("000010101 1 1 1")},
      {.tiles = Code("1 000010111 1 1")},
      {.mergeLevel = 7},
  };
  std::vector<Bytes> damaged;
  for (const Sps& sps : kBadSps) damaged.push_back(Write(sps));
  for (const Pps& pps : kBadPps) damaged.push_back(Write(pps));
  for (Bytes set : {Write(Sps{}), Write(Pps{})}) {
    // Cuts each set down to its bare start code. The first cut is not recorded, so a set that
    // lacks only its last byte is not tried.
    for (set.pop_back(); set.size() > 4;) {
      set.pop_back();
      damaged.push_back(set);
    }
  }

  // Width and QP differ from those in the damaged sets, which mostly share these ids, so a set
  // wrongly taken over would show in the next picture.
  ParserRig rig({.sps = {.width = 80}, .pps = {.initQp = 30}});
  for (size_t i = 0; i < damaged.size(); ++i) {
    // The result says nothing here, since a set alone never gives a record; the picture after it
    // tells which sets are in force.
    rig.Accepts(damaged[i]);
    const ZEVH265PictureParameters picture = rig.Picture({kIdr});
    // The plus signs turn the fields into int values that a pair can take. The assertion stops at
    // the first failure, because a bad set that got in would spoil the later rounds too.
    ASSERT_EQ(std::pair(10, 4), std::pair(+picture.PicWidthInMinCbsY, +picture.init_qp_minus26)) << "set " << i;
  }
}

TEST(H265ParameterSets, SliceIsDroppedWhenItsPpsAsksMoreThanItsSpsHas) {
  // The default SPS has 8 bits, coding blocks of 8 and tree blocks of 16, four by two of them. The
  // first case stands right at its limits: QP 0, a depth of 1, four columns by two rows and a
  // merge level of 4, which is 16 samples.
  const std::pair<Pps, bool> kCases[] = {
      {{.initQp = 0, .qpDeltaDepth = 1, .tiles = Code("00100 010 1 1"), .mergeLevel = 4}, true},
      {{.initQp = -1}, false},
      {{.qpDeltaDepth = 2}, false},
      {{.mergeLevel = 5}, false},
      {{.tiles = Code("00101 1 1 1")}, false},      // five columns of four blocks
      {{.tiles = Code("010 1 0 011 1")}, true},     // a column of three, and one more
      {{.tiles = Code("010 1 0 00100 1")}, false},  // a column of four, and one more
      {{.tiles = Code("1 010 0 010 1")}, false},    // the same of rows
  };
  ParserRig rig;
  for (int i = 0; const auto& [pps, fits] : kCases) {
    const Sequence sequence{.pps = pps};
    EXPECT_EQ(fits, rig.Accepts(Join({sequence.Sets(), sequence.Write({kIdr})}))) << "case " << i;
    ++i;
  }
}

// The first list of each size counts up from `first`, with a DC of 200. The last list copies it. The rest are defaults.
Syntax CountingLists(int first) {
  return [first](BitWriter& writer) {
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
      writer.Flag(true);
      // Only the two larger sizes carry a DC of their own, written as its distance from 8.
      if (sizeId > 1) writer.SE(200 - 8);
      // The first coefficient is a difference from the DC, or from 8 where there is none, and
      // wraps at 256. For 20 after a DC of 200, -180 becomes 76, and 200 + 76 = 276 is 20 again.
      writer.SE(static_cast<int8_t>(first - (sizeId > 1 ? 200 : 8)));
      for (int i = 1; i < (sizeId == 0 ? 16 : 64); ++i) writer.SE(1);
      // Each 01 refers to no other list and so means the default. The last code goes back five
      // lists, or one among the two lists of the largest size, and so reaches the first.
      writer.Code(sizeId < 3 ? "01 01 01 01 0 00110" : "0 010");
    }
  };
}

void ExpectCountingLists(int first, const ZEVH265Matrices& matrices) {
  Bytes counting(64);
  std::iota(counting.begin(), counting.end(), first);
  // List 0 was written out and list 5 copies it. Both count up unbroken, so the record keeps the
  // order in which coefficients are coded.
  for (const int matrixId : {0, 5}) {
    EXPECT_THAT(matrices.ucScalingLists0[matrixId], ElementsAreArray(counting.data(), 16));
    EXPECT_THAT(matrices.ucScalingLists1[matrixId], ElementsAreArray(counting));
    EXPECT_THAT(matrices.ucScalingLists2[matrixId], ElementsAreArray(counting));
  }
  EXPECT_THAT(matrices.ucScalingLists3, Each(ElementsAreArray(counting)));
  // Lists 1 to 4 are defaults, which end in 115 for intra blocks (up to list 2) and in 91 for
  // inter blocks.
  EXPECT_EQ(115, matrices.ucScalingLists1[2][63]);
  EXPECT_EQ(91, matrices.ucScalingLists2[3][63]);
  // A copied list takes the DC along, while a default one has 16.
  EXPECT_THAT(matrices.ucScalingListDCCoefSizeID2, ElementsAre(200, 16, 16, 16, 16, 200));
  EXPECT_THAT(matrices.ucScalingListDCCoefSizeID3, ElementsAre(200, 200));
}

TEST(H265ParameterSets, ScalingListsComeFromThePpsOrElseTheSpsOrElseTheDefaults) {
  ParserRig rig;
  const auto matricesOf = [&](const Sequence& sequence) {
    return rig.Parse(Join({sequence.Sets(), sequence.Write({kIdr})})).matrices;
  };
  const Sps withLists = {.scalingEnabled = true, .scalingLists = CountingLists(20)};
  ExpectCountingLists(20, matricesOf({withLists}));
  // Both sets carry lists here, and those of the PPS win.
  ExpectCountingLists(150, matricesOf({withLists, {.scalingLists = CountingLists(150)}}));

  // Lists are enabled but given in neither set. The rig still had lists from the calls before, so
  // this also shows that none of them linger.
  const ZEVH265Matrices defaults = matricesOf({{.scalingEnabled = true}});
  EXPECT_THAT(defaults.ucScalingLists0, Each(Each(16)));
  // The 17 at place 10 shows that the defaults, too, stand in coding order and not row by row.
  EXPECT_THAT(Bytes(defaults.ucScalingLists1[0] + 9, defaults.ucScalingLists1[0] + 12), ElementsAre(16, 17, 16));
  EXPECT_EQ(115, defaults.ucScalingLists3[0][63]);
  EXPECT_EQ(91, defaults.ucScalingLists3[1][63]);
  EXPECT_THAT(defaults.ucScalingListDCCoefSizeID2, Each(16));
}

}  // namespace
}  // namespace zev::test::h265
