// The WMV3 and VC-1 builders on hand-built streams. Their buffers are read as the platform's header declares them.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <functional>

#include "decoder/dxva/buffer_pack.h"
#include "support/builder_rig.h"
#include "support/vc1_streams.h"

namespace zev::test::vc1 {
namespace {

using ::testing::ElementsAre;

constexpr ZEVSize kSize = {70, 50};  // 5 x 4 macroblocks
constexpr int kNone = 0xFFFF;

const Bytes kWmv3I = Wmv3Frame("00 01 0000000 01100");
const Bytes kWmv3P = Wmv3Frame("00 1 01100");
const Bytes kWmv3B = Wmv3Frame("00 00 000 01100");
const Bytes kWmv3BI = Wmv3Frame("00 00 1111111 0000000 01100");
const Bytes kWmv3Skipped = {0x80};

// From the stream to the buffers of its last picture.
template <typename Rig, ZEV_CODEC_ID codecId>
struct Pipeline {
  explicit Pipeline(const Bytes& extradata) : parser(extradata, kSize) {}

  // Answers the parameters of each record; of one that the builder left out, wDecodedPictureIndex kNone and nothing
  // else. Those of the stand-ins go to `standIns`.
  std::vector<DXVA_PictureParameters> Feed(const Bytes& input) { return FeedFrom(parser, input); }

  // The same with the records of another parser, as a caller may hand over records of its own.
  std::vector<DXVA_PictureParameters> FeedFrom(Rig& source, const Bytes& input) {
    std::vector<DXVA_PictureParameters> all;
    source.ForEach(input, [&](const Record&) {
      EXPECT_EQ(ZEV_OK, builder.Submit(source.output.Data()));
      if (builder.StandIn() >= 0) {
        standIns.push_back(dxva::StructureFrom<DXVA_PictureParameters>(builder.StandInBuffers().at(0).bytes));
      }
      const bool leftOut = builder.Buffers().empty();
      all.push_back(leftOut ? DXVA_PictureParameters{.wDecodedPictureIndex = kNone}
                            : dxva::StructureFrom<DXVA_PictureParameters>(Buffer(0)));
    });
    return all;
  }

  const Bytes& Buffer(size_t index) const { return builder.Buffers().at(index).bytes; }

  Rig parser;
  BuilderRig builder{{.codecId = codecId, .allocatedSize = {70, 64}}};
  std::vector<DXVA_PictureParameters> standIns;
};

using Wmv3Pipeline = Pipeline<Wmv3Rig, ZEV_CODEC_WMV3>;
using Vc1Pipeline = Pipeline<Vc1Rig, ZEV_CODEC_VC1>;

template <typename T>
Bytes AsBytes(const T& structure) {
  const ByteSpan bytes = dxva::BytesOf(structure);
  return {bytes.begin(), bytes.end()};
}

// What a progressive P picture in surface 1 has with either codec.
DXVA_PictureParameters SecondPicture() {
  return {.wDecodedPictureIndex = 1,
          .wBackwardRefPictureIndex = kNone,
          .bMacroblockWidthMinus1 = 15,
          .bMacroblockHeightMinus1 = 15,
          .bBlockWidthMinus1 = 7,
          .bBlockHeightMinus1 = 7,
          .bBPPminus1 = 7,
          .bPicStructure = 3,
          .bChromaFormat = 1,
          .wBitstreamFcodes = 0x20};
}

TEST(Wmv3Builder, FillsTheBuffersFromTheHeaders) {
  Wmv3Pipeline pipeline(
      StructC{.loopFilter = true, .extendedMv = true, .dquant = 1, .overlap = true, .syncMarker = true, .maxBFrames = 6}
          .Write());
  pipeline.Feed(kWmv3I);
  pipeline.Feed(kWmv3P);

  DXVA_PictureParameters expected = SecondPicture();
  expected.wDeblockedPictureIndex = 1;
  expected.wPicWidthInMBminus1 = 4;
  expected.wPicHeightInMBminus1 = 3;
  expected.bBidirectionalAveragingMode = 0x80;
  expected.bPicScanFixed = expected.bPicScanMethod = expected.bPicExtrapolation = expected.bPic4MVallowed = 1;
  expected.bPicSpatialResid8 = 0b0010'1010;
  expected.bPicOverflowBlocks = 0b0001'0110;
  expected.bPicDeblocked = 0x40;
  expected.bPicDeblockConfined = 0x04;
  expected.bBitstreamConcealmentMethod = 0x80;
  EXPECT_EQ(AsBytes(expected), pipeline.Buffer(0));
  EXPECT_EQ(AsBytes(DXVA_SliceInfo{.dwSliceBitsInBuffer = 1024, .wNumberMBsInSlice = 20, .wQuantizerScaleCode = 9}),
            pipeline.Buffer(1));
  EXPECT_EQ(Padded(kWmv3P), pipeline.Buffer(2));

  pipeline.parser.parser.ReadExtraData(
      StructC{.multiRes = true, .fastUvMc = true, .dquant = 2, .vsTransform = true, .rangeRed = true}.Write());
  const DXVA_PictureParameters others = pipeline.Feed(kWmv3Skipped).at(0);
  EXPECT_EQ(0b0001'0101, others.bPicSpatialResid8);
  EXPECT_EQ(0b0010'1001, others.bPicOverflowBlocks);
  EXPECT_EQ(0, others.bPicDeblocked);
  EXPECT_EQ(0u, dxva::StructureFrom<DXVA_SliceInfo>(pipeline.Buffer(1)).dwSliceBitsInBuffer);
}

TEST(Wmv3Builder, PicturesPredictFromTheAnchorsAroundThem) {
  // The nth picture gets surface n.
  const std::pair<Bytes, std::array<int, 7>> pictures[] = {
      // references forward and backward; intra, backward prediction; bPicDeblocked, confined, four vectors
      {kWmv3I, {kNone, kNone, 1, 0, 0x40, 4, 1}},   //
      {kWmv3B, {0, 0, 0, 1, 0, 0, 0}},              // its older anchor is not in the stream
      {kWmv3P, {0, kNone, 0, 0, 0x40, 4, 1}},       //
      {kWmv3P, {2, kNone, 0, 0, 0x40, 4, 1}},       //
      {kWmv3BI, {kNone, kNone, 1, 0, 0x40, 0, 1}},  // no anchor
      {kWmv3B, {2, 3, 0, 1, 0, 0, 0}},              //
      {kWmv3I, {kNone, kNone, 1, 0, 0x40, 4, 1}},   //
      {kWmv3B, {3, 6, 0, 1, 0, 0, 0}},              // an open group
      {kWmv3Skipped, {6, kNone, 0, 0, 0x40, 0, 1}},
      {kWmv3P, {8, kNone, 0, 0, 0x40, 4, 1}},
  };
  Wmv3Pipeline pipeline(StructC{.overlap = true}.Write());
  // The parser leaves out the first B picture, whose older anchor it never had, so another one that has seen two
  // anchors makes its record.
  Wmv3Rig caller(StructC{.overlap = true}.Write(), kSize);
  caller.Parse(kWmv3I);
  caller.Parse(kWmv3P);
  for (size_t n = 0; n < std::size(pictures); ++n) {
    const auto& [frame, expected] = pictures[n];
    const DXVA_PictureParameters sent = pipeline.FeedFrom(n == 1 ? caller : pipeline.parser, frame).at(0);
    const std::array<int, 7> read = {
        sent.wForwardRefPictureIndex, sent.wBackwardRefPictureIndex, sent.bPicIntra,     sent.bPicBackwardPrediction,
        sent.bPicDeblocked,           sent.bPicDeblockConfined,      sent.bPic4MVallowed};
    EXPECT_EQ(expected, read) << "picture " << sent.wDecodedPictureIndex;
  }
  EXPECT_THAT(pipeline.builder.Drain(), ElementsAre(1, 0, 2, 4, 5, 3, 7, 6, 8, 9));
}

TEST(Vc1Builder, FillsTheBuffersFromTheHeaders) {
  Vc1Pipeline pipeline(
      Join({Advanced{.width = 70, .height = 50, .postProc = true, .interlace = true, .finterp = true}.Write(),
            EntryPoint("00 1 0 1 0 1 01 0 1 10 0 1 1 101 1 000")}));
  const Bytes frame = Frame("0 0");
  pipeline.Feed(Join({Frame("0 110"), frame}));

  DXVA_PictureParameters expected = SecondPicture();
  expected.wPicWidthInMBminus1 = 69;
  expected.wPicHeightInMBminus1 = 49;
  expected.bBidirectionalAveragingMode = 0x88;
  expected.bPicSpatialResid8 = 0b1010'1010;
  expected.bPicOverflowBlocks = 0b1000'0000;
  expected.bPicDeblocked = 0b0100'0110;
  expected.bPicDeblockConfined = 0b1010'1101;
  expected.bPicOBMC = 0b1101'1000;
  expected.bBitstreamConcealmentMethod = 0x82;
  EXPECT_EQ(AsBytes(expected), pipeline.Buffer(0));
  EXPECT_EQ(AsBytes(DXVA_SliceInfo{.dwSliceBitsInBuffer = 1024}), pipeline.Buffer(1));
  EXPECT_EQ(Padded(frame), pipeline.Buffer(2));

  const Advanced other = {.width = 70, .height = 50, .pulldown = true, .frameCounter = true, .psf = true};
  const DXVA_PictureParameters others =
      pipeline.Feed(Join({other.Write(), EntryPoint("00 0 1 0 1 1 10 1 0 01 0 0 0 1 011"), Frame("1111")})).at(0);
  EXPECT_EQ(0b0101'1101, others.bPicSpatialResid8);
  EXPECT_EQ(0b0100'0000, others.bPicOverflowBlocks);
  EXPECT_EQ(0b0000'0100, others.bPicDeblocked);
  EXPECT_EQ(0b0101'0110, others.bPicDeblockConfined);
  EXPECT_EQ(0b0000'1011, others.bPicOBMC);
  EXPECT_EQ(AsBytes(DXVA_SliceInfo{.dwSliceBitsInBuffer = 1024, .wMBbitOffset = 0xFFFF, .wNumberMBsInSlice = 20}),
            pipeline.Buffer(1));
}

TEST(Vc1Builder, EachFieldHasItsOwnTypeAndParity) {
  Vc1Pipeline pipeline(
      Join({Advanced{.pulldown = true, .interlace = true}.Write(), EntryPoint("0000 0 0 0 00 0 1 00 0 0 0")}));
  const Bytes input = Join({Frame("11 001 1 0"), SecondField(),    // I and P, top first
                            Frame("10 0 1 0"),                     // an interlaced P frame, which never overlaps
                            Frame("11 110 0 0"), SecondField()});  // BI and B, bottom first
  using Row = std::array<int, 6>;  // surface, structure, second field, intra, backward prediction, bPicDeblocked
  std::vector<Row> rows;
  for (const DXVA_PictureParameters& sent : pipeline.Feed(input)) {
    rows.push_back({sent.wDecodedPictureIndex, sent.bPicStructure, sent.bSecondField, sent.bPicIntra,
                    sent.bPicBackwardPrediction, sent.bPicDeblocked});
  }
  // The stand-in for the anchor before the first frame holds surface 1 until the P frame.
  EXPECT_THAT(rows, ElementsAre(Row{0, 1, 0, 1, 0, 0x44}, Row{0, 2, 1, 0, 0, 0x44}, Row{2, 3, 0, 0, 0, 0x04},
                                Row{1, 2, 0, 0, 1, 0x44}, Row{1, 1, 1, 0, 1, 0x44}));
}

// As with WMV3, and both fields of a frame go into its surface: the anchors move once for each frame. The second field
// of an anchor frame names the anchor before its frame, and finds its first field in its own surface. At the start of
// a stream there is no such anchor: the first field, when it is intra, is decoded alone into another surface as well,
// and the second field names that.
TEST(Vc1Builder, PicturesPredictFromTheAnchorFramesAroundThem) {
  Vc1Pipeline pipeline(
      Join({Advanced{.pulldown = true, .interlace = true}.Write(), EntryPoint("0000 0 0 0 00 0 1 00 0 0 0")}));
  const Bytes input = Join({Frame("11 001 1 0"), SecondField(),    // I and P
                            Frame("10 0 1 0"),                     // an interlaced P frame
                            Frame("0 10 1 0"),                     // progressive B
                            Frame("0 1110 1 0"),                   // progressive BI, no anchor
                            Frame("11 011 1 0"), SecondField(),    // P and P
                            Frame("11 100 1 0"), SecondField(),    // B and B
                            Frame("0 1111 1 0"),                   // skipped
                            Frame("11 000 1 0"), SecondField(),    // I and I
                            Frame("11 101 1 0"), SecondField(),    // B and BI, an open group
                            Frame("11 010 1 0"), SecondField()});  // P and I
  using Row = std::array<int, 4>;  // surface, second field, forward and backward reference
  std::vector<Row> rows;
  for (const DXVA_PictureParameters& sent : pipeline.Feed(input)) {
    rows.push_back(
        {sent.wDecodedPictureIndex, sent.bSecondField, sent.wForwardRefPictureIndex, sent.wBackwardRefPictureIndex});
  }
  // The stand-in is in surface 1 until the P frame moves the anchors on.
  EXPECT_THAT(rows, ElementsAre(Row{0, 0, kNone, kNone}, Row{0, 1, 1, kNone},      //
                                Row{2, 0, 0, kNone},                               //
                                Row{1, 0, 0, 2},                                   //
                                Row{3, 0, 0, 2},                                   //
                                Row{4, 0, 2, kNone}, Row{4, 1, 2, kNone},          //
                                Row{5, 0, 2, 4}, Row{5, 1, 2, 4},                  //
                                Row{6, 0, 4, kNone},                               //
                                Row{7, 0, kNone, kNone}, Row{7, 1, kNone, kNone},  //
                                Row{8, 0, 6, 7}, Row{8, 1, 6, 7},                  //
                                Row{9, 0, 7, kNone}, Row{9, 1, kNone, kNone}));
  ASSERT_EQ(1u, pipeline.standIns.size());
  const DXVA_PictureParameters& standIn = pipeline.standIns[0];
  EXPECT_EQ(std::tuple(1, 0, 1, kNone, kNone),
            std::tuple(standIn.wDecodedPictureIndex, standIn.bSecondField, standIn.bPicIntra,
                       standIn.wForwardRefPictureIndex, standIn.wBackwardRefPictureIndex));
}

// What would predict from an anchor that was never decoded is left out, and an anchor that is left out is missing for
// the pictures after it, up to the next I picture and the B pictures that still need the anchor before it. Neither
// profile names none where it predicts.
TEST(Vc1Builder, BothBuildersLeaveOutWhatPredictsFromAnAnchorThatWasNeverDecoded) {
  std::vector<int> built;
  const auto note = [&](const DXVA_PictureParameters& sent) {
    built.push_back(sent.wDecodedPictureIndex != kNone);
    if (sent.bPicIntra == 0 && built.back() != 0) {
      EXPECT_NE(kNone, sent.wForwardRefPictureIndex);
    }
  };
  // Records of parsers that saw an I picture before, and so hand out every picture, as a caller's own records may.
  const Bytes header =
      Join({Advanced{.pulldown = true, .interlace = true}.Write(), EntryPoint("0000 0 0 0 00 0 1 00 0 0 0")});
  Vc1Pipeline vc1(header);
  Vc1Rig vc1Source(header);
  vc1Source.ForEach(Frame("0 110 1 0"), [](const Record&) {});
  const Bytes vc1Input = Join({Frame("10 0 1 0"),                   // an interlaced P frame
                               Frame("11 011 1 0"), SecondField(),  // P and P
                               Frame("0 10 1 0"),                   // progressive B
                               Frame("0 110 1 0"),                  // progressive I
                               Frame("0 10 1 0"),                   // progressive B, before the I
                               Frame("0 0 1 0"),                    // progressive P
                               Frame("0 10 1 0")});                 // progressive B
  for (const DXVA_PictureParameters& sent : vc1.FeedFrom(vc1Source, vc1Input)) note(sent);
  EXPECT_THAT(built, ElementsAre(0, 0, 0, 0, 1, 0, 1, 1));

  Wmv3Pipeline wmv3(StructC().Write());
  Wmv3Rig wmv3Source(StructC().Write(), kSize);
  wmv3Source.ForEach(kWmv3I, [](const Record&) {});
  built.clear();
  for (const Bytes& frame : {kWmv3P, kWmv3B, kWmv3I, kWmv3B, kWmv3P, kWmv3B}) {
    for (const DXVA_PictureParameters& sent : wmv3.FeedFrom(wmv3Source, frame)) note(sent);
  }
  EXPECT_THAT(built, ElementsAre(0, 0, 1, 0, 1, 1));
}

TEST(Vc1Builder, BothBuildersRefuseARecordThatIsNotSafeToSubmit) {
  Wmv3Pipeline wmv3(StructC().Write());
  Vc1Pipeline vc1(Advanced().Write());
  const std::pair<BuilderRig*, const Record*> builders[] = {{&wmv3.builder, &wmv3.parser.Parse(kWmv3I)},
                                                            {&vc1.builder, &vc1.parser.Parse(Frame("110"))}};
  const auto resize = [](Record& record, uint16_t macroblocks, uint16_t pixels) {
    record.sequence.simpleMain.height = macroblocks;
    record.sequence.advanced.MAX_CODED_HEIGHT = pixels;
  };
  const std::pair<std::function<void(Record&)>, ZEV_RESULT> cases[] = {
      {[](Record& record) { record.sliceCount = 0; }, ZEV_INVALID_ARG},
      {[](Record& record) { record.sliceCount = 1 << 30; }, ZEV_INVALID_ARG},
      {[](Record& record) { record.picture.fieldIndex = 2; }, ZEV_INVALID_ARG},
      {[](Record& record) { record.bitstreamSize = (1 << 20) + 1; }, ZEV_INVALID_ARG},
      {[&](Record& record) { resize(record, 0, 0); }, ZEV_INVALID_RESOLUTION},
      {[&](Record& record) { resize(record, 5, 66); }, ZEV_INVALID_RESOLUTION},
      {[&](Record& record) { resize(record, 4, 64); }, ZEV_OK},
  };
  for (const auto& [pBuilder, pGood] : builders) {
    EXPECT_EQ(ZEV_INVALID_ARG, pBuilder->Submit(dxva::BytesOf(*pGood).first(sizeof(Record) - 1)));
    for (int number = 0; const auto& [damage, result] : cases) {
      const auto record = std::make_unique<Record>(*pGood);
      damage(*record);
      EXPECT_EQ(result, pBuilder->Submit(dxva::BytesOf(*record))) << "case " << number;
      ++number;
    }
  }
}

}  // namespace
}  // namespace zev::test::vc1
