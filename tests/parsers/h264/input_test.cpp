// From extradata and samples to NAL units.
#include <gmock/gmock.h>

#include "support/h264_parser_rig.h"
#include "support/trace_capture.h"

namespace zev::test::h264 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const Sequence kSequence;
// Two slices of one 4 x 2 macroblock picture, the second starting at its lower row. Variables in
// one file are initialised in order of declaration, so kSequence must stay above them.
const Bytes kIdr = kSequence.Write({.type = Type::Idr});
const Bytes kIdrTail = kSequence.Write({.type = Type::Idr, .firstMb = 4});

// Builds an avcC record. The low two bits of the fifth byte hold the length size less one: 4 gives
// 0xFF, 1 gives 0xFC. The low five bits of 0xE1 announce one SPS, the lone 1 announces one PPS,
// and both sets have two-byte lengths whatever lengthSize is.
Bytes AvcC(int lengthSize, const Sequence& sequence = kSequence) {
  return Join({{1, 77, 0, 30, static_cast<uint8_t>(0xFB + lengthSize), 0xE1},
               Prefixed(2, Write(sequence.sps)),
               {1},
               Prefixed(2, Write(sequence.pps))});
}

TEST(H264Input, FindsTheSlicesAmongOddities) {
  const std::pair<const char*, Bytes> kSamples[] = {
      {"bytes before the first start code", Join({{0x12, 0, 0x34}, kIdr, kIdrTail})},
      {"empty units", Join({{0, 0, 1}, kIdr, {0, 0, 1, 0, 0, 0, 1}, kIdrTail, {0, 0, 1}})},
      {"trailing zeros", Join({kIdr, {0, 0, 0}, kIdrTail, {0, 0}})},
      {"units that mean nothing here", Join({kIdr, NalUnit(13, {}), NalUnit(31, {}), kIdrTail, NalUnit(10, {})})},
  };
  ParserRig rig;
  EXPECT_THAT(rig.SliceCounts(kSequence.Sets()), IsEmpty());
  for (const auto& [name, sample] : kSamples) {
    const ZEVParsedDataH264& record = rig.Parse(sample);
    EXPECT_EQ(2, record.sliceCount) << name;
    // The size is a three-byte start code plus 32 bytes of unit, so zeros or empty units behind
    // the slice must not be counted in.
    EXPECT_EQ(3u + 32, record.slices[0].size) << name;
  }
}

TEST(H264Input, InputWithoutAStartCodeIsReportedAndUsedUp) {
  ParserRig rig;
  TraceCapture trace;
  ::testing::internal::CaptureStderr();
  EXPECT_THAT(rig.SliceCounts(Bytes(100, 0x55)), IsEmpty());
  EXPECT_THAT(rig.SliceCounts({}), IsEmpty());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Error while getting the NALU in annexb, exit"));
  // Two inputs but one trace line: an empty input yields no picture and is not reported.
  ASSERT_EQ(1u, trace.Lines().size());
  EXPECT_EQ("h264parser_util", trace.Lines()[0].scope);
}

TEST(H264Input, HeaderWithInvalidEmulationPreventionIsDropped) {
  // 32 zero bits of frame_num and order count need an escape, and the byte after it is at most 3.
  const Sequence sequence{.sps = {.frameNumBits = 16, .orderCountBits = 16}};
  Bytes slice = sequence.Write({});
  ParserRig rig;
  rig.Start(sequence);
  EXPECT_EQ(0, rig.Parse(Join({sequence.Sets(), slice})).frame_num);

  // The end of the range found by search is the byte behind the escape, so the header must contain
  // one for the write to be valid. Setting 0x40 there makes the byte larger than 3, which may
  // never follow 0, 0, 3.
  const Bytes escape = {0, 0, 3};
  *std::ranges::search(slice, escape).end() |= 0x40;
  EXPECT_THAT(rig.SliceCounts(slice), IsEmpty());
}

TEST(H264Input, LengthPrefixedSamplesGiveTheRecordsOfAnnexB) {
  ParserRig annexB;
  const ZEVParsedDataH264& expected = annexB.Parse(Join({kSequence.Sets(), kIdr, kIdrTail}));
  for (const int size : {1, 2, 4}) {
    const Bytes plain = Join({Prefixed(size, kIdr), Prefixed(size, kIdrTail)});
    // Zeros behind the units pass as padding even where they are no whole number of length fields,
    // as with 7 bytes and lengths of 2 or 4. The 0x7F lengths reach far past the end, yet the type
    // 0 header behind them ends the sample quietly instead of spoiling it.
    const std::pair<const char*, Bytes> kSamples[] = {
        {"plain", plain},
        {"padded", Join({plain, Bytes(7, 0)})},
        {"empty unit", Join({Prefixed(size, kIdr), Bytes(size, 0), Prefixed(size, kIdrTail)})},
        {"ended by type 0", Join({plain, Bytes(size, 0x7F), {0x00, 0x55}})},
        {"Annex B after all", Join({kIdr, kIdrTail})},
    };
    ParserRig rig;
    rig.parser.ReadExtraData(AvcC(size));
    EXPECT_EQ((ZEVRect{0, 0, 64, 32}), rig.parser.GetCropRect());
    for (const auto& [name, sample] : kSamples) {
      const ZEVParsedDataH264& record = rig.Parse(sample);
      EXPECT_TRUE(std::ranges::equal(ByteSpan(expected.bitstream, expected.bitstreamSize),
                                     ByteSpan(record.bitstream, record.bitstreamSize)))
          << name << ", lengths of " << size;
    }
    // One missing byte in the last unit costs the whole sample, including the first slice, which
    // is complete. A stray byte other than zero does the same.
    EXPECT_THAT(rig.SliceCounts(ByteSpan(plain).first(plain.size() - 1)), IsEmpty());
    EXPECT_THAT(rig.SliceCounts(Join({plain, {0x55}})), IsEmpty());
  }
}

TEST(H264Input, RefusedExtradataChangesNothing) {
  ParserRig rig;
  rig.parser.ReadExtraData(AvcC(4));
  const Sequence wider{.sps = {.widthInMbs = 9}};
  const Bytes whole = AvcC(2, wider);
  for (size_t size = 0; size < whole.size(); ++size) rig.parser.ReadExtraData(ByteSpan(whole).first(size));
  // A length size of 3 is not allowed. The parse below needs both the old four-byte lengths and
  // the old width of 64, where the wider set would give 9 * 16 = 144, so it shows that neither was
  // touched.
  rig.parser.ReadExtraData(AvcC(3, wider));
  EXPECT_EQ(64, rig.Parse(Prefixed(4, kIdr)).crop.right);
}

TEST(H264Input, AvcCWithoutOneKindOfSetIsTakenWithAWarning) {
  ParserRig rig;
  TraceCapture trace;
  // The PPS comes before the SPS it names, so that link can only be resolved once a slice uses it.
  // Each record brings one half, and together they are enough for the slice at the end.
  rig.parser.ReadExtraData(Join({{1, 77, 0, 30, 0xFF, 0xE0, 1}, Prefixed(2, Write(kSequence.pps))}));
  rig.parser.ReadExtraData(Join({{1, 77, 0, 30, 0xFF, 0xE1}, Prefixed(2, Write(kSequence.sps)), {0}}));
  EXPECT_THAT(trace.Messages(),
              ElementsAre(HasSubstr("Warning: SPS NALU missing"), HasSubstr("Warning: PPS NALU missing")));
  EXPECT_THAT(rig.SliceCounts(Prefixed(4, kIdr)), ElementsAre(1));
}

TEST(H264Input, SetsInASampleReplaceThoseOfTheExtradata) {
  ParserRig rig;
  rig.parser.ReadExtraData(AvcC(4));
  EXPECT_EQ(144, rig.Parse(Join({Prefixed(4, Write(Sps{.widthInMbs = 9})), Prefixed(4, kIdr)})).crop.right);
}

TEST(H264Input, ExtradataBringsOnlySetsAndLeavesTheInputAlone) {
  ParserRig rig;
  const Bytes sample = Join({kSequence.Sets(), kIdr, kSequence.Write({.frameNum = 1})});
  rig.parser.SetInput(sample);
  // ZEV_REPEAT says that another picture is waiting in the same input. The extradata is then read
  // between the two calls, while the second picture is still pending.
  ASSERT_EQ(ZEV_REPEAT, rig.parser.ParsePicture(rig.output));

  const Bytes extradata = Join({Write(Sps{.widthInMbs = 9}), kSequence.Write({.frameNum = 7})});
  rig.parser.ReadExtraData(ByteSpan(extradata).subspan(1));  // behind a short start code
  ASSERT_EQ(ZEV_OK, rig.parser.ParsePicture(rig.output));
  const auto& record = *rig.output.Get<ZEVParsedDataH264>();
  // Frame number 1 comes from the pending sample, so the slice with number 7 in the extradata was
  // ignored. The width of 144 shows that the SPS next to it was taken.
  EXPECT_EQ(1, record.frame_num);
  EXPECT_EQ(1, record.pictureIndex);
  EXPECT_EQ(144, record.crop.right);
}

TEST(H264Input, FillerDataAndLostPartitionsAreMentioned) {
  const auto partitionA = [](int sliceId) { return NalUnit(0x42, kSequence.Header({}).UE(sliceId)); };
  const auto partition = [](uint8_t type, int sliceId) { return NalUnit(type, BitWriter().UE(sliceId)); };
  ParserRig rig;
  ::testing::internal::CaptureStdout();
  // The first partition B matches its A and draws no message, while the C with id 6 does not
  // match. The last B repeats id 5 but no longer follows its A, so it counts as a stray. No
  // partition becomes a record.
  EXPECT_THAT(rig.SliceCounts(Join({kSequence.Sets(), partitionA(5), partition(3, 5), partition(4, 6),
                                    NalUnit(12, BitWriter().Bits(16, 0xFFFF)), partition(3, 5)})),
              IsEmpty());
  EXPECT_EQ(
      "Warning: got a data partition C which does not match DP_A(DP loss!)\n"
      "read_new_slice: Found NALU_TYPE_FILL, len 4\n"
      "Skipping these filling bits, proceeding w/ next NALU\n"
      "found data partition B without matching DP A, discarding\n",
      ::testing::internal::GetCapturedStdout());
}

}  // namespace
}  // namespace zev::test::h264
