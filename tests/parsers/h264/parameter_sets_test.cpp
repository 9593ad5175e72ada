// What no encoded stream shows of the parameter sets: damage, limits, fall-backs and rare syntax.
#include <gmock/gmock.h>

#include "support/h264_parser_rig.h"
#include "support/trace_capture.h"

namespace zev::test::h264 {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sends the sets again with every picture, and as an IDR picture, because only there may a changed
// SPS take effect. That lets one rig run through many cases.
const ZEVParsedDataH264& ParseIdr(ParserRig& rig, const Sequence& sequence) {
  return rig.Parse(Join({sequence.Sets(), sequence.Write({.type = Type::Idr})}));
}

// Takes bytes off the end of a unit. The count must not exceed the size, or the unsigned
// subtraction wraps round.
Bytes CutShort(Bytes unit, size_t count) {
  unit.resize(unit.size() - count);
  return unit;
}

// A VUI with all its optional parts switched off except the bitstream restriction, whose last
// number is the declared buffer size. The other values are within their limits, so only the
// argument can make the set invalid.
Syntax RestrictionVui(int maxDecFrameBuffering) {
  return [=](BitWriter& vui) { vui.Code("0000 000 0 1 1").UE(0).UE(0).UE(15).UE(13).UE(0).UE(maxDecFrameBuffering); };
}

TEST(H264ParameterSets, DamagedSetNeverReplacesAGoodOne) {
  // Each would be noticed by its level or its quantiser.
  const std::pair<const char*, Bytes> kDamaged[] = {
      {"unknown profile", Write(Sps{.profile = 83, .level = 40})},
      {"id", Write(Sps{.level = 40, .id = 32})},
      {"chroma format", Write(Sps{.profile = 100, .level = 40, .chromaFormat = 4})},
      {"frame_num width", Write(Sps{.level = 40, .frameNumBits = 17})},
      {"order count type", Write(Sps{.level = 40, .orderCountType = 3})},
      {"order count width", Write(Sps{.level = 40, .orderCountBits = 17})},
      {"cycle", Write(Sps{.level = 40, .orderCountType = 1, .offsetsForRefFrames = std::vector<int>(257)})},
      {"reference frames", Write(Sps{.level = 40, .refFrames = 17})},
      {"width", Write(Sps{.level = 40, .widthInMbs = 1 << 28})},
      {"crop leaves nothing", Write(Sps{.level = 40, .crop = {{16, 16, 0, 0}}})},
      {"crop overflows", Write(Sps{.level = 40, .crop = {{0, 0, 1 << 30, 1 << 30}}})},
      {"CPB count",
       Write(Sps{
           .level = 40,
           .vui =
               [](BitWriter& vui) { vui.Code("0000 0 1").UE(32).Bits(64, ~0ULL).Bits(64, ~0ULL).Bits(64, ~0ULL); }})},
      {"buffer size", Write(Sps{.level = 40, .vui = RestrictionVui(17)})},
      {"sequence set cut short", CutShort(Write(Sps{.level = 40}), 2)},
      {"picture set id", Write(Pps{.id = 256, .initQp = 30})},
      {"its sequence set id", Write(Pps{.spsId = 32, .initQp = 30})},
      {"slice groups", Write(Pps{.sliceGroups = [](BitWriter& groups) { groups.UE(8).UE(1); }, .initQp = 30})},
      {"quantiser", Write(Pps{.initQp = 52})},
      {"picture set cut short", CutShort(Write(Pps{.initQp = 30}), 2)},
  };
  // In each sample the damaged set follows the good ones and, unless its id is the damage, carries
  // the same id, so accepting it would overwrite them. Level 40 would then replace 30, or an
  // initial quantiser of 30 would give 4 instead of 0. Some values also catch 32-bit arithmetic: a
  // width of 2^28 macroblocks is 2^32 samples, and crops of 2^30 at top and bottom, in units of
  // two rows, also add up to 2^32. Both wrap to 0.
  const Sequence good;
  ParserRig rig;
  for (const auto& [name, set] : kDamaged) {
    SCOPED_TRACE(name);
    const ZEVParsedDataH264& record = rig.Parse(Join({good.Sets(), set, good.Write({.type = Type::Idr})}));
    EXPECT_EQ(30, record.sps.level_idc);
    EXPECT_EQ(0, record.pps.pic_init_qp_minus26);
  }
}

TEST(H264ParameterSets, HintsOutOfRangeAreKeptAndCostNoPicture) {
  // Each number here except the final 2 is beyond its limit, yet the set must survive. The 2 is
  // the buffer size and comes last, so reading it back as the DPB size proves that the fields
  // before it were consumed properly.
  const auto hints = [](BitWriter& vui) {
    vui.Code("0001").UE(6).UE(6);  // the chroma locations
    vui.Code("000 0 1 1").UE(17).UE(18).UE(19).UE(20).UE(21).UE(2);
  };
  ParserRig rig;
  const ZEVH264VuiParameters& vui = ParseIdr(rig, {.sps = {.vui = hints}}).sps.vui;
  EXPECT_EQ(19, vui.log2_max_mv_length_horizontal);
  EXPECT_EQ(20, vui.log2_max_mv_length_vertical);
  EXPECT_EQ(2, rig.parser.GetDPBSize());
}

TEST(H264ParameterSets, SliceThatNamesAMissingSetIsDropped) {
  const Sequence good;
  const Sequence noPps{.pps = {.id = 1}};
  const Sequence noSps{.pps = {.id = 2, .spsId = 1}};
  ParserRig rig;
  ParseIdr(rig, good);
  // Two ways to lack a set: PPS 1 is never sent, while PPS 2 is sent but names SPS 1, which never
  // comes.
  EXPECT_THAT(rig.SliceCounts(Join({noPps.Write({}), Write(noSps.pps), noSps.Write({})})), IsEmpty());
  // The bad slice is dropped by itself; the good one before it still makes a picture.
  EXPECT_THAT(rig.SliceCounts(Join({good.Write({}), noPps.Write({.firstMb = 4})})), ElementsAre(1));
}

TEST(H264ParameterSets, CropCountsInChromaSamplesAndFieldRows) {
  // Crops are given as left, right, top, bottom, and results as the edges of the rectangle. With
  // 4:2:0 a unit is 2 x 2 samples, so 68 * 16 - 4 * 2 = 1080. Field coding doubles the rows per
  // unit: the picture is 64 rows high, 3 * 4 = 12 is the top edge and 64 - 4 * 4 = 48 the bottom
  // one.
  const std::pair<Sps, ZEVRect> kCases[] = {
      {{.widthInMbs = 120, .heightInMapUnits = 68, .crop = {{0, 0, 0, 4}}}, {0, 0, 1920, 1080}},
      {{.framesOnly = false, .crop = {{1, 2, 3, 4}}}, {2, 12, 60, 48}},
      {{.profile = 100, .chromaFormat = 0, .crop = {{1, 2, 3, 4}}}, {1, 3, 62, 28}},
      {{.profile = 122, .chromaFormat = 2, .crop = {{1, 2, 3, 4}}}, {2, 3, 60, 28}},
      {{.profile = 244, .chromaFormat = 3, .crop = {{1, 2, 3, 4}}}, {1, 3, 62, 28}},
  };
  ParserRig rig;
  for (const auto& [sps, crop] : kCases) {
    EXPECT_EQ(crop, ParseIdr(rig, {.sps = sps}).crop);
    EXPECT_THAT(rig.SliceCounts(Delimiter()), IsEmpty());
    EXPECT_EQ(crop, rig.parser.GetCropRect()) << "an input without a picture keeps the size";
  }
}

TEST(H264ParameterSets, BufferSizeFollowsTheLevelUnlessTheStreamDeclaresIt) {
  // The level limits the macroblocks held, and the count is capped at 16. Level 40 has room for
  // 32768, and 32768 / (120 * 68) gives 4. Level 11 has room for 900, and 900 / 99 gives 9. With
  // constraint set 3 the default profile means level 1b, 396 / 99 = 4, while profile 100 keeps 9.
  // A declared size wins even above the limit, though it is reported, and a declared 0 still gives
  // 1.
  const struct {
    Sps sps;
    int32_t size;
    // Null means that the case must leave no trace message at all, which is why the trace is
    // cleared before each one.
    const char* message = nullptr;
  } kCases[] = {
      {{.level = 40, .widthInMbs = 120, .heightInMapUnits = 68}, 4},
      {{.level = 51, .widthInMbs = 120, .heightInMapUnits = 34, .framesOnly = false}, 16},
      {{.level = 11, .widthInMbs = 11, .heightInMapUnits = 9}, 9},
      {{.constraintSet3 = true, .level = 11, .widthInMbs = 11, .heightInMapUnits = 9}, 4},
      {{.profile = 100, .constraintSet3 = true, .level = 11, .widthInMbs = 11, .heightInMapUnits = 9}, 9},
      {{.profile = 128}, 8},
      {{.vui = RestrictionVui(0)}, 1},
      {{.level = 40, .widthInMbs = 120, .heightInMapUnits = 68, .vui = RestrictionVui(6)},
       6,
       "GetDPBSize() max_dec_frame_buffering=6 larger than MaxDpbSize=4"},
      {{.level = 60}, 16, "GetDPBSize() undefined level_idc=60"},
  };
  ParserRig rig;
  TraceCapture trace;
  for (const auto& [sps, size, message] : kCases) {
    trace.Clear();
    rig.parser.ReadExtraData(Write(sps));
    EXPECT_EQ(size, rig.parser.GetDPBSize()) << "level " << sps.level;
    EXPECT_TRUE(message ? trace.Contains(message) : trace.Messages().empty()) << "level " << sps.level;
  }
}

// One letter for each of the eight lists: absent, the default one, or filled with 8 plus a digit.
Syntax Lists(const char* letters) {
  // A delta of -8 from the starting value 8 gives 0, which as the first entry selects the default
  // list. For a digit, say 3, the first delta makes 11 and the next, -11, makes 0, which repeats
  // 11 to the end. The closure keeps only the pointer, so the letters must outlive it, as string
  // literals do.
  return [=](BitWriter& writer) {
    for (const char letter : std::string_view(letters)) {
      writer.Flag(letter != '-');
      if (letter == 'd') writer.SE(-8);
      if (letter != '-' && letter != 'd') writer.SE(letter - '0').SE(-8 - (letter - '0'));
    }
  };
}

TEST(H264ParameterSets, AbsentScalingListsFallBack) {
  // The last entry of each list. In the default ones that is 42 and 34 (4x4), 42 and 35 (8x8).
  const struct {
    Syntax sequence;
    Syntax picture;
    // In the last case list 0 is absent from the PPS and comes from the SPS (9), list 1 copies
    // list 0 (9, not the 10 of the SPS), list 2 is 8 + 9 = 17, and list 3, first of the inter
    // lists, comes from the SPS again (12). Without lists in the SPS, absent first lists fall back
    // to the default ones instead.
    std::vector<int32_t> expected;
  } kCases[] = {
      {nullptr, nullptr, {16, 16, 16, 16, 16, 16, 16, 16}},
      {Lists("--------"), nullptr, {42, 42, 42, 34, 34, 34, 42, 35}},
      {Lists("1-23d-4d"), nullptr, {9, 9, 10, 11, 34, 34, 12, 35}},
      {nullptr, Lists("-1-----2"), {42, 9, 9, 34, 34, 34, 42, 10}},
      {Lists("12345678"), Lists("--9-d--d"), {9, 9, 17, 12, 34, 34, 15, 35}},
  };
  ParserRig rig;
  for (const auto& [sequence, picture, expected] : kCases) {
    const ZEVH264ScalingLists& lists =
        ParseIdr(rig, {.sps = {.profile = 100, .scalingLists = sequence}, .pps = {.scalingLists = picture}})
            .scalingLists;
    std::vector<int32_t> last;
    for (const auto& list : lists.lists4x4) last.push_back(list[15]);
    for (const auto& list : lists.lists8x8) last.push_back(list[63]);
    EXPECT_EQ(expected, last);
  }
}

TEST(H264ParameterSets, ReadingGoesOnCorrectlyAfterEveryKindOfSliceGroupMap) {
  const struct {
    Syntax map;
    // Width of the slice header field that only the changing map types have. For the third map, 8
    // map units at a rate of 5 + 1 = 6 need the logarithm of 8 / 6 + 1, rounded up: 2 bits. In the
    // last map three groups need 2 bits per id, and 5 + 1 ids fill the 12 bits.
    int changeCycleBits;
    int32_t (*pValue)(const ZEVH264Pps&);  // 5 in each map
  } kMaps[] = {
      {[](BitWriter& w) { w.UE(1).UE(0).UE(2).UE(5); }, 0, [](const ZEVH264Pps& p) { return p.run_length_minus1[1]; }},
      {[](BitWriter& w) { w.UE(1).UE(2).UE(1).UE(5); }, 0, [](const ZEVH264Pps& p) { return p.bottom_right[0]; }},
      {[](BitWriter& w) { w.UE(1).UE(4).Flag(true).UE(5); }, 2,
       [](const ZEVH264Pps& p) { return p.slice_group_change_rate_minus1; }},
      {[](BitWriter& w) { w.UE(2).UE(6).UE(5).Bits(12, 0x249); }, 0,
       [](const ZEVH264Pps& p) { return p.pic_size_in_map_units_minus1; }},
  };
  ParserRig rig;
  for (const auto& [map, changeCycleBits, pValue] : kMaps) {
    const ZEVH264Pps& pps =
        ParseIdr(rig, {.pps = {.sliceGroups = map, .changeCycleBits = changeCycleBits, .chromaQpOffset = -7}}).pps;
    EXPECT_EQ(5, pValue(pps));
    EXPECT_EQ(0, pps.reserved);
    // The chroma offset is written behind the map, so it reads as -7 only if the map took exactly
    // its own bits.
    EXPECT_EQ(-7, pps.chroma_qp_index_offset);
    EXPECT_EQ(-7, pps.second_chroma_qp_index_offset);
  }
}

TEST(H264ParameterSets, SubsetSetKeepsTheOperationPointsThatFit) {
  // Writes more than the record holds: three levels, each with three operation points of 20 target
  // views. The parser has to read all of it but keeps two levels, two points and 15 views.
  const auto extension = [](BitWriter& writer) {
    writer.Flag(true).UE(1).UE(0).UE(7);
    writer.UE(1).UE(10).UE(2).UE(11).UE(12).UE(0).UE(1).UE(13);  // the four reference lists of the second view
    writer.UE(2);
    for (int level = 0; level < 3; ++level) {
      writer.Bits(8, 40 + level).UE(2);
      for (int point = 0; point < 3; ++point) {
        writer.Bits(3, point).UE(19);
        for (int target = 0; target < 20; ++target) writer.UE(100 * level + target);
        writer.UE(1);
      }
    }
  };
  ParserRig rig(/*isMVC=*/true);
  const ZEVH264SpsMvcExtension& mvc = ParseIdr(rig, {.sps = {.profile = 118, .mvcExtension = extension}}).sps.mvc;
  EXPECT_EQ(7, mvc.view_id[1]);
  EXPECT_EQ(10, mvc.anchorRefs[0].view_id[1][0]);
  EXPECT_EQ(12, mvc.anchorRefs[1].view_id[1][1]);
  EXPECT_EQ(0, mvc.nonAnchorRefs[0].count[1]);
  EXPECT_EQ(13, mvc.nonAnchorRefs[1].view_id[1][0]);
  EXPECT_EQ(1, mvc.num_level_values_signalled_minus1);
  EXPECT_THAT(mvc.level_idc, ElementsAre(40, 41));
  EXPECT_THAT(mvc.num_applicable_ops_minus1, Each(1));
  EXPECT_THAT(mvc.applicable_op_num_target_views_minus1, Each(Each(14)));
  // Target ids are 100 * level + target, so the last one kept is 100 + 14. Finding it in the
  // second level shows that the surplus before it was skipped by the right amount.
  EXPECT_EQ(114, mvc.applicable_op_target_view_id[1][1][14]);
}

}  // namespace
}  // namespace zev::test::h264
