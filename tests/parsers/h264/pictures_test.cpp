// From slices to records: boundaries, layout, limits, order counts and supplemental information.
#include <gmock/gmock.h>

#include <cstring>

#include "support/h264_parser_rig.h"
#include "support/trace_capture.h"

namespace zev::test::h264 {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Record = ZEVParsedDataH264;

const Sequence kPlain;

Bytes BitstreamOf(const Record& record) { return {record.bitstream, record.bitstream + record.bitstreamSize}; }

// Fills up with zeros. A size below that of the bytes would cut them instead.
Bytes PaddedTo(size_t size, Bytes bytes) {
  bytes.resize(size);
  return bytes;
}

TEST(H264Pictures, SlicesLieBehindStartCodesAndArePadded) {
  ParserRig rig;
  const Bytes first = kPlain.Write({.type = Type::I, .size = 500});
  const Bytes second = kPlain.Write({.type = Type::I, .firstMb = 4, .qpDelta = 3, .size = 600});
  const Record& record = rig.Parse(Join({kPlain.Sets(), first, second}));
  // The first slice starts with a four-byte start code, of which the record keeps three bytes,
  // hence begin() + 1 and 3 + 500 = 503. The data ends at 503 + 603 = 1106 and is padded to the
  // next multiple of 256, 1280. The padding belongs to the last slice: 1280 - 503 = 777.
  EXPECT_EQ(PaddedTo(1280, Join({Bytes(first.begin() + 1, first.end()), second})), BitstreamOf(record));
  EXPECT_EQ(std::tuple(0u, 503u, 503u, 777u),
            std::tuple(record.slices[0].offset, record.slices[0].size, record.slices[1].offset, record.slices[1].size));
  // Both entries carry the header values of the last slice: macroblock 4 and quantiser 26 + 3 =
  // 29, although the first slice began at 0 with no delta.
  for (const ZEVH264Slice& slice : std::span(record.slices, 2)) {
    EXPECT_EQ(std::tuple(4, ZEV_H264_SLICE_I, 29),
              std::tuple(slice.first_mb_in_slice, slice.slice_type, slice.SliceQPY));
  }
  EXPECT_EQ(std::tuple(1, 0), std::tuple(record.isIntra, record.IdrPicFlag));

  // 508 + 3 = 511 bytes are padded by one. 509 + 3 = 512 is already a multiple of 256 and still
  // gets a whole block more.
  EXPECT_EQ(512u, rig.Parse(kPlain.Write({.size = 508})).bitstreamSize);
  EXPECT_EQ(768u, rig.Parse(kPlain.Write({.size = 509})).bitstreamSize);
}

TEST(H264Pictures, EveryUsedByteOfTheRecordIsWritten) {
  const Bytes sample = WriteAll(kPlain, {{.type = Type::I}, {.type = Type::I, .firstMb = 4}});
  for (const bool eliminateExcessHeaders : {false, true}) {
    // Parses into memory prefilled with the given byte and returns the parts in use. A byte the
    // parser leaves unwritten keeps its filler and so differs between the runs with 0x00 and 0xFF.
    const auto usedBytes = [&](uint8_t filler) {
      zev::h264::Parser parser(/*isMVC=*/true);
      HeapRecordOutput output(filler);
      parser.SetInput(sample, eliminateExcessHeaders);
      EXPECT_EQ(ZEV_OK, parser.ParsePicture(output));
      const Record& record = *output.Get<Record>();
      const auto between = [](const void* pFrom, const void* pTo) {
        return Bytes(static_cast<const uint8_t*>(pFrom), static_cast<const uint8_t*>(pTo));
      };
      // The unused ends of the bitstream and slice arrays are left out, since their content is not
      // promised. The ranges run between member addresses, so they depend on the order of the
      // members in the record.
      return Join({between(&record, record.bitstream + record.bitstreamSize),
                   between(&record.bitstreamSize, record.slices + record.sliceCount),
                   between(record.memoryOperations, output.Get<ZEVParsedDataH264MVC>() + 1)});
    };
    EXPECT_TRUE(usedBytes(0x00) == usedBytes(0xFF));
  }
}

TEST(H264Pictures, OneInputSplitsWhereAPictureEnds) {
  const Sequence sequence{.sps = {.framesOnly = false}, .pps = {.bottomFieldOrderPresent = true}};
  // The two slices of a pair differ in one respect that is enough to start a new picture, such as
  // frame number, order count, being a reference, field parity, IDR id or view.
  const std::vector<Slice> kTwoPictures[] = {
      {{}, {.frameNum = 1}},
      {{}, {.order = 2}},
      {{}, {.bottomOrder = 1}},
      {{}, {.reference = false}},
      {{}, {.field = Field::Top}},
      {{.field = Field::Top}, {.field = Field::Bottom}},
      {{.type = Type::I}, {.type = Type::Idr}},
      {{.type = Type::Idr}, {.type = Type::Idr, .idrId = 1}},
      {{}, {.view = 1}},
      {{.view = 1}, {.view = 2}},
  };
  ParserRig rig(/*isMVC=*/true);
  rig.Start(sequence);
  for (const std::vector<Slice>& slices : kTwoPictures) {
    EXPECT_THAT(rig.SliceCounts(WriteAll(sequence, slices)), ElementsAre(1, 1)) << &slices - kTwoPictures;
  }

  // These slices are identical, so only the units between them can end a picture. The delimiter
  // and the unit of type 24 do so, and delimiters at either end of the input produce no empty
  // record.
  const Bytes slice = sequence.Write({});
  EXPECT_THAT(
      rig.SliceCounts(Join({Delimiter(), slice, slice, Delimiter(), slice, NalUnit(24, {}), slice, Delimiter()})),
      ElementsAre(2, 1, 1));
  const Sequence otherPps{.sps = sequence.sps, .pps = {.id = 1, .bottomFieldOrderPresent = true}};
  // Neither a PPS between two slices nor a change to that PPS splits the picture.
  EXPECT_THAT(rig.SliceCounts(Join({slice, Write(otherPps.pps), otherPps.Write({.firstMb = 4})})), ElementsAre(2));
}

TEST(H264Pictures, WhatPrecedesTheNextPictureLeavesThisOneAlone) {
  const Sequence first{.sps = {.vui = PicStructVui}};
  const Sequence next{.sps = {.widthInMbs = 9, .vui = PicStructVui}, .pps = {.initQp = 30}};
  ParserRig rig;
  // Evaluated while each record is current, because GetCropRect() changes as the parser moves on.
  // Both sequences use the same ids, so the new sets replace the old ones, yet the first picture
  // must still show 64, 0 and 3.
  const auto values = [&](const Record& record) {
    return std::tuple(record.crop.right, rig.parser.GetCropRect().right, record.pps.pic_init_qp_minus26,
                      record.pic_struct);
  };
  EXPECT_THAT(rig.Collect(Join({first.Sets(), Sei(PictureTimingMessage(3)), first.Write({.type = Type::I}), next.Sets(),
                                Sei(PictureTimingMessage(4)), next.Write({.type = Type::Idr})}),
                          values),
              ElementsAre(std::tuple(64, 64, 0, 3), std::tuple(144, 144, 4, 4)));
}

TEST(H264Pictures, PictureBeyondTheRecordsRoomIsDroppedWhole) {
  const Bytes next = kPlain.Write({.frameNum = 1});
  ParserRig rig;
  rig.Start(kPlain);
  // Equal slices form a single picture. 138 of them fit; with 139 the picture disappears entirely,
  // not just its last slice, and the next one is unaffected.
  EXPECT_THAT(rig.SliceCounts(Join({WriteAll(kPlain, std::vector<Slice>(138)), next})), ElementsAre(138, 1));
  EXPECT_THAT(rig.SliceCounts(Join({WriteAll(kPlain, std::vector<Slice>(139)), next})), ElementsAre(1));
  // With the start code this is 7,999,999 bytes, padded to exactly 8,000,000. One byte more would
  // be padded to 8,000,256, which is too much.
  EXPECT_EQ(8'000'000u, rig.Parse(kPlain.Write({.size = 7'999'996})).bitstreamSize);
  EXPECT_EQ(1, rig.Parse(Join({kPlain.Write({.size = 7'999'997}), next})).frame_num);
}

TEST(H264Pictures, DamagedSliceIsDroppedAndLeavesNoTrace) {
  // A P slice header by hand up to the list modifications: first macroblock, type and PPS id are
  // 0, then four bits each for frame number 1 and order count 0, no override of the reference
  // counts, and the flag that starts the modifications. Each round adds one command with its
  // operand; the caller writes the closing 3 and what follows.
  const auto modifications = [](int count) {
    BitWriter writer = BitWriter().UE(0).UE(0).UE(0).Bits(8, 0x10).Code("0 1");
    for (int i = 0; i < count; ++i) writer.UE(0).UE(0);
    return writer;
  };
  // Each fault stands alone where it can: the invalid slice type is followed by plenty of bits, so
  // it does not fail for lack of data. Macroblock 8 is the first one beyond a picture of 4 x 2.
  const std::pair<const char*, Bytes> kDamaged[] = {
      {"only a header byte", {0, 0, 1, 0x41}},
      {"cut short in a list", NalUnit(0x41, modifications(3))},
      {"list too long", NalUnit(0x41, modifications(34).UE(3).Flag(false).SE(0))},
      {"slice type", NalUnit(0x41, BitWriter().UE(0).UE(10).Bits(32, ~0u))},
      {"first macroblock", kPlain.Write({.firstMb = 8})},
      {"unknown operation", kPlain.Write({.operations = {5, 7}})},
      {"20 operations", kPlain.Write({.operations = std::vector<int>(20, 5)})},
      {"long-term index", kPlain.Write({.operations = {6, 16}})},
  };
  ParserRig rig;
  rig.Parse(WriteAll(kPlain, {{.type = Type::Idr}}));
  for (const auto& [name, slice] : kDamaged) EXPECT_THAT(rig.SliceCounts(slice), IsEmpty()) << name;
  // 32 modifications are still accepted. Picture index 1 directly follows the IDR picture, so
  // dropped slices were not counted, and the operations 5 among them did not mark this picture as
  // following an unmark-all.
  const Record& record = rig.Parse(NalUnit(0x41, modifications(32).UE(3).Flag(false).SE(0)));
  EXPECT_EQ(std::tuple(1, 0), std::tuple(record.pictureIndex, record.followsUnmarkAll));
}

TEST(H264Pictures, QuantiserOutOfRangeIsOnlyReported) {
  ParserRig rig;
  TraceCapture trace;
  // 26 + 30 = 56 exceeds the limit of 51, but both pictures must still come out.
  EXPECT_THAT(rig.SliceCounts(WriteAll(kPlain, {{.type = Type::Idr}, {.frameNum = 1, .qpDelta = 30}})),
              ElementsAre(1, 1));
  EXPECT_THAT(trace.Messages(), ElementsAre("RestOfSliceHeader() slice_qp_delta makes slice_qp_y out of range qp=56"));
}

TEST(H264Pictures, RecordRepeatsTheLastValueOfWhatItsSlicesLack) {
  const Sequence sequence{.pps = {.weighted = true}};
  // Two denominators, then for each index a luma flag and a chroma flag, each followed by its
  // weights and offsets when set. Index 0 has neither.
  const auto weights = [](BitWriter& table) {
    table.UE(5).UE(4).Code("00");                                     // list 0, index 0
    table.Flag(true).SE(1).SE(2).Flag(true).SE(3).SE(4).SE(5).SE(6);  // list 0, index 1
  };
  const auto bothLists = [&](BitWriter& table) {
    weights(table);
    table.Flag(false).Flag(true).SE(7).SE(8).SE(9).SE(10);
  };
  ParserRig rig;
  rig.Start(sequence);
  rig.Parse(sequence.Write({.type = Type::SP, .weights = weights}));
  rig.Parse(sequence.Write({.type = Type::B, .operations = {3, 4, 2, 4, 9}, .weights = bothLists}));
  const Record& record = rig.Parse(sequence.Write({.type = Type::I, .reference = false}));
  EXPECT_EQ(std::tuple(1, 1, 0), std::tuple(record.sp_for_switch_flag, record.direct_spatial_mv_pred_flag,
                                            record.adaptive_ref_pic_marking_mode_flag));

  // As a reader in another module sees them: plain numbers at fixed places.
  const auto numbers = [](const void* pFirst, size_t count) {
    std::vector<int32_t> values(count);
    std::memcpy(values.data(), pFirst, count * sizeof(int32_t));
    return values;
  };
  const ZEVH264PredWeightTable& table = record.slices[0].weights;
  // After the two denominators come the luma flags of both lists (1, 0) and their chroma flags (1,
  // 1). The weights run by index first and list second, so the pair 1, 2 of list 0, index 1 stands
  // behind both lists of index 0. Weights without a flag are 0.
  EXPECT_THAT(numbers(&table, 14), ElementsAre(5, 4, 1, 0, 1, 1, 0, 0, 0, 0, 1, 2, 0, 0));
  EXPECT_THAT(numbers(table.chroma, 16), ElementsAre(0, 0, 0, 0, 7, 8, 9, 10, 3, 4, 5, 6, 0, 0, 0, 0));
  // An operation takes five numbers, with a separate place for each kind of operand: 3 uses the
  // second and fourth, 4 uses the fifth. The 0 behind them ends the list.
  EXPECT_THAT(numbers(record.memoryOperations, 11), ElementsAre(3, 4, 0, 2, 0, 4, 0, 0, 0, 9, 0));
}

TEST(H264Pictures, OrderCounts) {
  constexpr Field kTop = Field::Top;
  constexpr Field kBottom = Field::Bottom;
  // One cycle adds 4 + 6 = 10. Frame number 3 is one whole cycle and one step, 10 + 4 = 14. Going
  // from 3 to 0 counts as a wrap at 16, which is seven cycles and two steps: 70 + 10 = 80.
  const Sps type1 = {.orderCountType = 1,
                     .offsetForNonRefPic = -3,
                     .offsetForTopToBottomField = 1,
                     .offsetsForRefFrames = {4, 6},
                     .framesOnly = false};
  // Worked out by hand from H.264 8.2.1, as top and bottom count.
  const struct {
    const char* name;
    Sps sps;
    // The positional values are type, frame number, order count, bottom delta, reference, field
    // and marking operations.
    std::vector<Slice> slices;
    // In the first case the B picture with 9 follows a reference at 16 and is nearer below it, so
    // it is 9 and not 25. As it is no reference, the following 6 is still measured from 16 and
    // becomes 22. In the second case operation 5 rebases 13 and 12 to 1 and 0, so 14 turns into 14
    // - 16 = -2.
    std::vector<std::pair<int32_t, int32_t>> expected;
  } kCases[] = {
      {"type 0 wraps both ways, and only references move it on",
       {},
       {{Type::Idr}, {Type::P, 1, 8}, {Type::P, 2, 0, -1}, {Type::B, 3, 9, 0, false}, {Type::P, 3, 6}, {Type::Idr}},
       {{0, 0}, {8, 8}, {16, 15}, {9, 9}, {22, 22}, {0, 0}}},
      {"type 0 goes on from the rebased count after operation 5",
       {},
       {{Type::Idr}, {Type::P, 1, 6}, {Type::P, 2, 13, -1, true, {}, {5}}, {Type::B, 1, 14, 0, false}, {Type::P, 1, 9}},
       {{0, 0}, {6, 6}, {13, 12}, {-2, -2}, {9, 9}}},
      {"a field leaves the other count alone",
       {.framesOnly = false},
       {{Type::Idr, 0, 0, 0, true, kTop}, {Type::P, 0, 1, 0, true, kBottom}, {Type::P, 1, 4, 0, true, kBottom}},
       {{0, 0}, {0, 1}, {0, 4}}},
      {"type 1",
       type1,
       {{Type::Idr},
        {Type::P, 1},
        {Type::B, 2, 1, 0, false},
        {Type::P, 2, 0, 2},
        {Type::P, 3, 0, 0, true, kTop},
        {Type::P, 3, 1, 0, true, kBottom},
        {Type::P, 0},
        {Type::P, 1, 0, 0, true, {}, {5}},
        {Type::P, 2}},
       {{0, 1}, {4, 5}, {2, 3}, {10, 13}, {14, 13}, {14, 16}, {80, 81}, {84, 85}, {10, 11}}},
      {"type 1 without a cycle", {.orderCountType = 1}, {{Type::Idr}, {Type::P, 1, 7}}, {{0, 0}, {7, 7}}},
      {"type 2",
       {.orderCountType = 2},
       {{Type::Idr}, {Type::P, 3, 0, 0, false}, {Type::P, 15}, {Type::P, 1}, {Type::Idr, 1}},
       {{0, 0}, {5, 5}, {30, 30}, {34, 34}, {0, 0}}},
  };
  const auto counts = [](const Record& record) {
    return std::pair(record.TopFieldOrderCnt, record.BottomFieldOrderCnt);
  };
  for (const auto& [name, sps, slices, expected] : kCases) {
    const Sequence sequence{.sps = sps, .pps = {.bottomFieldOrderPresent = true}};
    // A new rig for each case, so no count carries over. The PPS flag set above makes room in the
    // slice header for the bottom delta.
    EXPECT_EQ(expected, ParserRig().Collect(WriteAll(sequence, slices), counts)) << name;
  }
}

TEST(H264Pictures, PictureTimingIsFoundAmongOtherMessages) {
  const Bytes timing = PictureTimingMessage(5);
  // A buffering period message, type 0 with one byte: 010 is the number 1 and names SPS 1. Picture
  // timing can only be read with the right SPS, because its VUI decides whether a picture
  // structure is present.
  const Bytes periodOfSet1 = {0, 1, 0x50};
  const auto nested = [](const Bytes& message) {
    // Type 37 wraps another message. The two bytes after the size are two cleared flags, a 1 bit
    // for a count of one view, ten bits holding view id 1, and three zero bits to fill the byte.
    return Join({{37, static_cast<uint8_t>(2 + message.size()), 0x20, 0x08}, message});  // for view 1 alone
  };
  const struct {
    const char* name;
    Bytes messages;
    int32_t picStruct;
  } kCases[] = {
      {"with its own set", Join({periodOfSet1, timing}), 5},
      {"after long numbers", Join({{255, 5, 255, 1}, Bytes(256, 0x11), periodOfSet1, timing}), 5},
      {"nested", Join({periodOfSet1, nested(timing)}), 5},
      {"nested twice", Join({periodOfSet1, nested(nested(timing))}), 0},
      {"under a set without VUI", timing, 0},
      {"running past the unit", Join({periodOfSet1, {1, 9, 0x51}}), 0},
      {"size without an end", Join({periodOfSet1, {1, 255, 255}}), 0},
  };
  const Sequence sequence{.sps = {.id = 1, .vui = PicStructVui}, .pps = {.id = 1, .spsId = 1}};
  // Each case gets its own rig, so a picture structure found earlier cannot be mistaken for a
  // result.
  for (const auto& [name, messages, picStruct] : kCases) {
    ParserRig rig;
    const Record& record =
        rig.Parse(Join({kPlain.Sets(), sequence.Sets(), Sei(messages), sequence.Write({.type = Type::I})}));
    EXPECT_EQ(picStruct, record.pic_struct) << name;
    EXPECT_EQ(picStruct != 0, record.pic_struct_present_flag) << name;
  }
}

TEST(H264Pictures, OtherMessagesChangeNothing) {
  const auto message = [](uint8_t type, BitWriter payload) {
    // Elements in braces are evaluated from left to right, so the trailing bits are already in the
    // payload when its data is read for the second element. The size is one byte and must stay
    // below 255.
    return Join({{type, static_cast<uint8_t>(payload.TrailingBits().Data().size())}, payload.Data()});
  };
  // Repeats a marking with operation 5. Were it carried out, the next picture would be flagged as
  // following an unmark-all.
  const Bytes repeatedMarking = message(7, BitWriter().Flag(false).UE(0).Flag(true).UE(5).UE(0));
  const Bytes sparePictures =
      message(8, BitWriter().UE(0).UE(2).UE(0).UE(1).Bits(8, 0xFF).UE(0).UE(2).UE(3).UE(3).UE(0).UE(9));
  ParserRig rig;
  TraceCapture trace;
  const Record& record =
      rig.Parse(Join({WriteAll(kPlain, {{.type = Type::I}}), Sei(Join({repeatedMarking, sparePictures}))}));
  EXPECT_EQ(0, record.adaptive_ref_pic_marking_mode_flag);
  EXPECT_EQ(0, rig.Parse(kPlain.Write({.frameNum = 1})).followsUnmarkAll);
  EXPECT_TRUE(trace.Contains("Wrong ref_area_indicator 9!"));
}

TEST(H264Pictures, ExcessHeaderEliminationKeepsOnlyTheSliceDataToTheEndOfTheInput) {
  // The header needs an escape, and ends with a field whose width follows from the slice groups.
  const Sequence sequence{
      .sps = {.frameNumBits = 16, .orderCountBits = 16},
      .pps = {.sliceGroups = [](BitWriter& map) { map.UE(1).UE(3).Flag(false).UE(0); }, .changeCycleBits = 4}};
  const Slice slice = {.qpDelta = 1};
  const Bytes header = sequence.Header(slice).Escaped();
  // 49 bits are six bytes and one bit. A reader that skipped or misjudged the four-bit field at
  // the end would place the slice data one byte too early. With the escape the seven bytes become
  // eight.
  ASSERT_EQ(49u, sequence.Header(slice).BitCount()) << "only that field reaches into the last byte";
  ASSERT_EQ(8u, header.size());
  // The data contains what looks like a start code and an escape. It must come out unchanged, so
  // the slice has to run to the end of the input without a search in it.
  const Bytes encrypted = Join({{0x11, 0, 0, 1, 0x67, 0, 0, 3, 0x99}, Bytes(235, 0x22)});

  ParserRig rig;
  rig.Start(sequence);
  const Record& record = rig.Parse(Join({sequence.Sets(), {0, 0, 1, 0x41}, header, encrypted}), true);
  // 3 bytes of start code, 1 of unit header, 8 of slice header and 244 of data make 256, which is
  // padded to 512. The data alone would have needed only 256.
  EXPECT_EQ(PaddedTo(512, encrypted), BitstreamOf(record)) << "the start code and the headers still count";
  EXPECT_EQ(1, record.sliceCount);
}

TEST(H264Pictures, StereoStreamGivesARecordForEachView) {
  const Sequence second{.sps = {.profile = 128, .id = 1, .mvcExtension = StereoExtension},
                        .pps = {.id = 1, .spsId = 1}};
  // Precedes each base view slice with the extension header that a plain slice lacks: not IDR,
  // view 0, usable for prediction between views.
  const Bytes prefix = NalUnit(0x4E, BitWriter().Bits(24, 0x400003));
  Bytes sample = Join({kPlain.Sets(), second.Sets()});
  // Each slice is written once per view. Operation 5 in the third rebases the count to 0, so the 2
  // behind it stays 2; measured from 14 it would wrap to 18. As the second view shows the same
  // counts, each view needs its own history.
  for (Slice slice : {Slice{Type::Idr}, {Type::P, 1, 7}, {Type::P, 2, 14, 0, true, {}, {5}}, {Type::P, 1, 2}}) {
    sample = Join({sample, prefix, kPlain.Write(slice)});
    slice.view = 1;
    sample = Join({sample, second.Write(slice)});
  }

  ParserRig stereo(/*isMVC=*/true);
  std::vector<std::array<int32_t, 3>> pictures;
  stereo.ForEach(sample, [&](const Record& record) {
    const ZEVH264ViewInfo& view = stereo.output.Get<ZEVParsedDataH264MVC>()->view;
    pictures.push_back({view.view_id, record.IdrPicFlag, record.TopFieldOrderCnt});
    EXPECT_EQ(view.view_id == 1 ? 128 : 77, record.sps.profile_idc);
    EXPECT_EQ(2u, view.viewCount);
    EXPECT_EQ(view.view_id, view.isSecondView);
    // The base view refers to no other view and the second refers to one, so the expected count
    // equals the view id.
    EXPECT_THAT(view.references, Each(::testing::Field(&ZEVH264ViewInfo::References::count, view.view_id)));
  });
  const decltype(pictures) expected = {{0, 1, 0},  {1, 1, 0},  {0, 0, 7}, {1, 0, 7},
                                       {0, 0, 14}, {1, 0, 14}, {0, 0, 2}, {1, 0, 2}};
  EXPECT_EQ(expected, pictures);

  // A parser without MVC skips the prefix units and the second view, leaving four pictures from
  // the same bytes.
  EXPECT_THAT(ParserRig().Collect(sample, &Record::TopFieldOrderCnt), ElementsAre(0, 7, 14, 2))
      << "the base view alone";
}

TEST(H264Pictures, PictureSurvivesAFailedAllocation) {
  struct NoMemory final : RecordOutput {
    void* Allocate(size_t) override { return nullptr; }
  } noMemory;
  ParserRig rig;
  rig.Start(kPlain);
  const Bytes sample = WriteAll(kPlain, {{.frameNum = 1}, {.frameNum = 2}});
  rig.parser.SetInput(sample);
  // The record cannot be allocated, but the picture must not be used up. The next call with a
  // working output returns frame 1, and ZEV_REPEAT shows that frame 2 is still waiting.
  EXPECT_EQ(ZEV_OUT_OF_MEMORY, rig.parser.ParsePicture(noMemory));
  ASSERT_EQ(ZEV_REPEAT, rig.parser.ParsePicture(rig.output));
  EXPECT_EQ(1, rig.output.Get<Record>()->frame_num);
}

}  // namespace
}  // namespace zev::test::h264
