#include <gmock/gmock.h>

#include "support/trace_capture.h"
#include "support/vc1_streams.h"

namespace zev::test::vc1 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const Bytes kSkippedFrame = {0x80};

// An I frame of the sequence that leaves 0 in each field that the pictures after it keep: BF, RESPIC and MVRANGE.
Bytes IntraFrame(const StructC& sequence) {
  std::string bits = sequence.finterp ? "0 00" : "00";  // INTERPFRM and FRMCNT
  if (sequence.rangeRed) bits += " 0";
  bits += sequence.maxBFrames == 0 ? " 0" : " 01";
  bits += " 0000000 01100";  // BF and PQINDEX
  if (sequence.quantizer == 1) bits += " 1";
  if (sequence.extendedMv) bits += " 0";
  if (sequence.multiRes) bits += " 00";
  return Wmv3Frame(bits);
}

// The anchors that a B picture needs before it is decoded: an I frame and a skipped frame, which reads nothing.
template <typename Rig>
void PassTwoAnchors(Rig& rig, const Bytes& intra) {
  rig.Parse(intra);
  rig.Parse(kSkippedFrame);
}

// A skipped frame reads nothing, so its record has the header's fields; the I frame before it is its anchor, and the
// header read again gives back the QUANTIZER that the I frame replaced.
TEST(Wmv3Parser, KeepsEveryFieldOfTheSequenceHeader) {
  const Bytes header = BitWriter().Code("01 1 0 101 10011 1 0 1 0 1 0 10 1 0 1 0 1 110 01 0 1").Data();
  Wmv3Rig rig(header, {4100, 33});
  rig.Parse(Wmv3Frame("00 0 01 0000000 01100 1 00"));
  rig.parser.ReadExtraData(header);
  rig.Parse(kSkippedFrame);
  EXPECT_THAT(rig.RecordBytes(8, 26),
              ElementsAre(1, 0, 1, 0, 5, 19, 1, 0, 1, 0, 1, 0, 2, 1, 0, 1, 0, 1, 6, 1, 0, 1, 1, 1, 3, 0));
  EXPECT_EQ(Bytes(198), rig.RecordBytes(34, 198));

  rig.parser.ReadExtraData(BitWriter().Code("00 0 0 010 01100 0 1 0 1 0 1 01 0 1 0 1 0 001 10 1 0").Data());
  rig.Parse(kSkippedFrame);
  EXPECT_THAT(rig.RecordBytes(8, 22), ElementsAre(0, 0, 0, 0, 2, 12, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 2, 1, 0));
}

TEST(Wmv3Parser, ThePictureTypeDecidesWhichFieldsFollow) {
  const StructC everything = {.multiRes = true, .extendedMv = true, .rangeRed = true, .finterp = true};
  const struct {
    StructC sequence;
    const char* pHeader;
    std::array<int, 7> expected;  // type, BFRACTION, BF, PQINDEX, MVRANGE, RESPIC, range scale
  } cases[] = {
      {{.maxBFrames = 0}, "00 0 1010101 01100", {kI, 0, 85, 12, 0, 0, 8}},
      {{}, "11 01 0000011 01101", {kI, 0, 3, 13, 0, 0, 8}},
      {{}, "01 1 01110", {kP, 0, 0, 14, 0, 0, 8}},
      {{}, "10 00 110 01111", {kB, 6, 0, 15, 0, 0, 8}},
      {{}, "10 00 1111101 10000", {kB, 20, 0, 16, 0, 0, 8}},
      {{}, "10 00 1111111 0000101 10001", {kBI, 22, 5, 17, 0, 0, 8}},
      {everything, "1 00 1 1 01100 110 10", {kP, 0, 0, 12, 2, 2, 16}},
      {everything, "1 00 0 01 0000001 01100 111 01", {kI, 0, 1, 12, 3, 1, 8}},
      {everything, "0 00 1 00 001 01100 10 11", {kB, 1, 0, 12, 1, 0, 16}},
  };
  for (const auto& c : cases) {
    Wmv3Rig rig(c.sequence.Write());
    PassTwoAnchors(rig, IntraFrame(c.sequence));
    const Record& record = rig.Parse(Wmv3Frame(c.pHeader));
    const ZEVVC1Picture& picture = record.picture;
    const std::array<int, 7> read = {picture.types[0],      picture.BFRACTION, picture.BF,
                                     picture.PQINDEX,       picture.MVRANGE,   record.sequence.simpleMain.RESPIC,
                                     picture.rangeScales[1]};
    EXPECT_EQ(c.expected, read) << c.pHeader;
  }
}

// A B picture behind the first anchor after the start or a flush, and a P or skipped picture before the first I
// picture, predicts from a frame that was never decoded. A BI picture is no anchor. Each input gives the type of its
// record, or '-'; an empty input stands for a flush.
TEST(Wmv3Parser, PicturesWaitForTheAnchorsThatTheyPredictFrom) {
  const Bytes i = Wmv3Frame("11 01 0000011 01101");
  const Bytes p = Wmv3Frame("01 1 01110");
  const Bytes b = Wmv3Frame("10 00 110 01111");
  const Bytes bi = Wmv3Frame("10 00 1111111 0000101 10001");
  const std::pair<std::vector<Bytes>, std::string> kCases[] = {
      {{i, b, bi, p, b}, "I-XPB"},
      {{i, kSkippedFrame, b}, "ISB"},
      {{i, p, b, {}, b, i, b, p, b}, "IPB--I-PB"},
      {{i, bi, b, p, b}, "IX-PB"},
      {{p, b, kSkippedFrame, i, b, p, b}, "---I-PB"},
      {{i, p, {}, kSkippedFrame, p, bi, i, p, b}, "IP---XIPB"},
  };
  for (const auto& [inputs, expected] : kCases) {
    Wmv3Rig rig(StructC().Write());
    std::string types;
    for (const Bytes& input : inputs) {
      if (input.empty()) rig.parser.Flush();
      const size_t before = types.size();
      if (!input.empty()) rig.ForEach(input, [&](const Record& record) { types += "IPBXS"[record.picture.types[0]]; });
      if (types.size() == before) types += '-';
    }
    EXPECT_EQ(expected, types);
  }
}

TEST(Wmv3Parser, EveryPictureIsQuantisedByTheModeOfTheSequenceHeader) {
  constexpr int kNonUniform = 2;
  constexpr int kUniform = 3;
  struct Case {
    const char* pBits;            // from PQINDEX on
    std::array<int, 3> expected;  // PQUANT, HALFQP, kind
  };
  const std::vector<Case> casesByMode[] = {
      {{"01100 1", {9, 0, kNonUniform}},
       {"01000 1", {8, 1, kUniform}},
       {"01001 1", {6, 0, kNonUniform}},
       {"11100", {25, 0, kNonUniform}},
       {"11101", {27, 0, kNonUniform}},
       {"11111", {31, 0, kNonUniform}}},
      {{"01100 1", {12, 0, kUniform}}, {"00101 1 0", {5, 1, kNonUniform}}, {"00101 0 1", {5, 0, kUniform}}},
      {{"00101 1", {5, 1, kNonUniform}}},
      {{"01100 0", {12, 0, kUniform}}},
  };
  for (int mode = 0; mode < 4; ++mode) {
    Wmv3Rig rig(StructC{.quantizer = mode}.Write());
    rig.Parse(IntraFrame(StructC{.quantizer = mode}));  // the anchor of the P pictures
    for (const Case& c : casesByMode[mode]) {
      const Record& record = rig.Parse(Wmv3Frame(std::string("00 1") + c.pBits));
      const std::array<int, 3> read = {record.picture.PQUANT, record.picture.HALFQP,
                                       record.sequence.simpleMain.QUANTIZER};
      EXPECT_EQ(c.expected, read) << "mode " << mode << ": " << c.pBits;
    }
  }
}

TEST(Wmv3Parser, ForbiddenCodesAreTracedButStillGiveARecord) {
  Wmv3Rig rig(StructC().Write());
  PassTwoAnchors(rig, IntraFrame(StructC()));
  TraceCapture trace;
  EXPECT_EQ(1, rig.Parse(Wmv3Frame("00 1 00000 1")).picture.HALFQP);
  const Record& record = rig.Parse(Wmv3Frame("00 00 1111110 01100"));
  EXPECT_EQ(kB, record.picture.types[0]);
  EXPECT_EQ(0, record.picture.PQINDEX);
  EXPECT_THAT(trace.Messages(), ElementsAre(HasSubstr("PQINDEX is reserved or forbidden: %d"),
                                            HasSubstr("UnpackPictureLayerSimpleMain(): Invalid BFRACTION")));
}

TEST(Wmv3Parser, AFrameGoesWholeIntoANumberedRecordOrNotAtAll) {
  Wmv3Rig rig(StructC().Write());
  rig.Parse(IntraFrame(StructC()));  // the anchor of the P pictures
  const std::tuple<size_t, size_t, ZEV_VC1_PICTURE_TYPE> cases[] = {
      {1 << 20, 1 << 20, kP}, {257, 384, kP}, {256, 256, kP}, {9, 128, kP}, {8, 128, kSkipped}, {0, 0, kSkipped}};
  for (uint32_t number = 1; const auto& [size, padded, type] : cases) {
    const Bytes frame(size, 0xFF);
    const Record& record = rig.Parse(frame);
    EXPECT_EQ(number++, record.frameNumber);
    EXPECT_EQ(type, record.picture.types[0]) << size;
    EXPECT_TRUE(Padded(frame, padded) == BitstreamOf(record)) << size;
  }
  EXPECT_EQ(ZEV_FAIL, rig.parser.ParseInput(Bytes((1 << 20) + 1, 0xFF)));
  EXPECT_EQ(ZEV_FAIL, rig.parser.Records().Pop(rig.output));
}

TEST(Wmv3Parser, APictureThatGetsNoMemoryWaitsUntilTheNextInput) {
  struct NoMemory final : RecordOutput {
    void* Allocate(size_t /*size*/) override { return nullptr; }
  } noMemory;
  Wmv3Rig rig(StructC().Write());
  ASSERT_EQ(ZEV_OK, rig.parser.ParseInput(IntraFrame(StructC())));
  EXPECT_EQ(ZEV_OUT_OF_MEMORY, rig.parser.Records().Pop(noMemory));
  EXPECT_FALSE(rig.parser.Records().IsEmpty());
  EXPECT_EQ(1u, rig.Parse(IntraFrame(StructC())).frameNumber);
}

TEST(Wmv3Parser, OnlyAWholeSpriteOrAdvancedHeaderChangesTheContainersSize) {
  const Bytes sprite = BitWriter().Code("0101").Bits(27, 0).Bits(11, 40).Bits(11, 2000).Bits(10, 0).Data();
  const std::tuple<ZEVSize, Bytes, ZEVSize> cases[] = {
      {{0, 0}, StructC().Write(), {-1, -1}},
      {{70, 50}, StructC().Write(), {70, 50}},
      {{70, 50}, sprite, {40, 2000}},
      {{70, 50}, Bytes(sprite.begin(), sprite.begin() + 6), {70, 50}},
      {{70, 50}, Advanced{.width = 80, .height = 32}.Bits().Data(), {80, 50}},
  };
  for (const auto& [container, extradata, expected] : cases) {
    EXPECT_EQ(expected, Wmv3Rig(extradata, container).parser.GetSize()) << testing::PrintToString(extradata);
  }
}

TEST(Wmv3Parser, AnAdvancedHeaderBringsItsOwnPictureSyntaxUntilTheNextHeader) {
  Wmv3Rig rig(Advanced{.interlace = true}.Bits().Data());
  PassTwoAnchors(rig, BitWriter().Code("0 110").Data());
  EXPECT_THAT(rig.Parse(BitWriter().Code("11 101").Data()).picture.types, ElementsAre(kB, kBI));
  rig.parser.ReadExtraData(StructC().Write());
  EXPECT_EQ(ZEV_VC1_PROGRESSIVE, rig.Parse(kSkippedFrame).picture.FCM);
}

}  // namespace
}  // namespace zev::test::vc1
