// Hand-built WMV3 and VC-1 streams through the DLL.
#include <gmock/gmock.h>

#include "decoder/dxva/buffer_pack.h"
#include "decoder/dxva/structures.h"
#include "parsers/parser_engine.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/surfaces.h"
#include "support/trace_capture.h"
#include "support/vc1_streams.h"

namespace zev::test::vc1 {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

class Vc1Decoder : public DriverTest, public ::testing::WithParamInterface<Engine> {};
INSTANTIATE_TEST_SUITE_P(Engines, Vc1Decoder, ::testing::ValuesIn(kEngines), ::testing::PrintToStringParamName());

// Of a P picture that is the first after a picture that was lost: it has nothing to predict from.
bool IsLeftOut(DecoderHarness& decoder, const Bytes& predicted) {
  emulator::StartRecording();
  EXPECT_EQ(ZEV_OK, decoder.Submit(predicted));
  return emulator::RecordedSubmissions().empty();
}

// A P picture that is the first after a flush predicts from a picture before it: it gives no picture, and the driver
// gets nothing.
void ExpectLeftOutAfterAFlush(DecoderHarness& decoder, const Bytes& predicted) {
  EXPECT_EQ(ZEV_OK, decoder->Flush());
  emulator::StartRecording();
  EXPECT_EQ(ZEV_NEED_MORE_INPUT, decoder.Submit(predicted));
  EXPECT_THAT(emulator::RecordedSubmissions(), ::testing::IsEmpty());
  EXPECT_THAT(decoder.Drain(), ::testing::IsEmpty());
}

// The B pictures that lead the I picture of an open entry point predict from before it, which a stream that starts
// there or was flushed never had. An input of nothing else is no failure: it gives no picture. The flush drops the
// pictures that wait before it.
TEST_P(Vc1Decoder, AStartAtAnOpenEntryPointLeavesOutTheBPicturesThatLeadIt) {
  const Bytes start = Join({Advanced().Write(), EntryPoint("0000 0 0 0 00 0 0 00 0 0 0"), Frame("110")});
  const Bytes p = Frame("0");
  const Bytes b = Frame("10");
  const PacketFile file = {.packets = {start, b, p, b, start, b, b, p, b}};
  emulator::StartRecording();
  EXPECT_THAT(PacketsOf(DecoderHarness(GetParam(), ZEV_CODEC_VC1).Decode(file, {.from = 4, .to = 4})),
              ElementsAre(4, 8, 7));
  EXPECT_EQ(6u, emulator::RecordedSubmissions().size());
}

TEST_P(Vc1Decoder, FramesAndFieldPairsLeaveInDisplayOrder) {
  const auto stripped = [](const Bytes& input) { return Bytes(input.begin() + 4, input.end()); };
  const auto pair = [](const char* pHeader) { return Join({Frame(pHeader), SecondField()}); };
  PacketFile file = {.extradata = Advanced{.interlace = true}.Write(),
                     .packets = {pair("11 001"), stripped(pair("11 011"))}};
  // Each pair takes two keys, so these would pass their anchor if nothing held them back.
  file.packets.insert(file.packets.end(), 9, pair("11 100"));
  file.packets.insert(file.packets.end(), {stripped(Frame("10 0")), Frame("0 1110"), Frame("0 1111")});

  std::vector<int> order;
  for (const OutputPicture& picture : DecoderHarness(GetParam(), ZEV_CODEC_VC1).Decode(file)) {
    order.push_back(picture.packet);
    const bool fields = picture.packet <= 10;
    // One submission more than pictures: the first frame's P field names its I field, decoded alone into another
    // surface first, in place of the anchor that a start lacks.
    const uint32_t lastSubmission = (fields ? 2 * picture.packet + 2 : picture.packet + 12) + 1;
    EXPECT_THAT(picture, FieldsAre(picture.packet, 64, 32,
                                   fields ? ZEV_FRAME_INTERLEAVED_TOP_FIRST : ZEV_FRAME_PROGRESSIVE, lastSubmission));
  }
  EXPECT_THAT(order, ElementsAre(0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 12, 11, 13));
}

TEST_P(Vc1Decoder, AFlushLeavesOutThePPicturesBeforeTheNextI) {
  DecoderHarness decoder(GetParam(), ZEV_CODEC_VC1);
  const Bytes predicted = Frame("0");
  EXPECT_THAT(PacketsOf(decoder.Decode({.extradata = Advanced().Write(), .packets = {Frame("110"), predicted}})),
              ElementsAre(0, 1));

  ExpectLeftOutAfterAFlush(decoder, predicted);
}

// The surface of a picture that the driver refused holds no anchor for the pictures after it to name.
TEST_P(Vc1Decoder, APictureThatTheDriverRefusedIsNoAnchor) {
  DecoderHarness decoder(GetParam(), ZEV_CODEC_VC1);
  const Bytes predicted = Frame("0");
  EXPECT_THAT(PacketsOf(decoder.Decode({.extradata = Advanced().Write(), .packets = {Frame("110")}})), ElementsAre(0));

  emulator::FailCall(GetParam() == Engine::Dxva2 ? "Execute" : "SubmitDecoderBuffers");
  EXPECT_NE(ZEV_OK, decoder.Submit(predicted));
  EXPECT_TRUE(IsLeftOut(decoder, predicted));
}

TEST_P(Vc1Decoder, Wmv3FramesLeaveInDisplayOrderAndAFlushLeavesOutTheirPPictures) {
  const Bytes predicted = Wmv3Frame("00 1 01100");
  const PacketFile file = {
      .width = 70,
      .height = 50,
      .extradata = StructC().Write(),
      .packets = {Wmv3Frame("00 01 0000000 01100"), predicted, Wmv3Frame("00 00 000 01100"), {0x80}}};
  DecoderHarness decoder(GetParam(), ZEV_CODEC_WMV3);
  const auto is = [](int packet) { return FieldsAre(packet, 70, 50, ZEV_FRAME_PROGRESSIVE, packet + 1); };
  EXPECT_THAT(decoder.Decode(file), ElementsAre(is(0), is(2), is(1), is(3)));

  ExpectLeftOutAfterAFlush(decoder, predicted);
}

TEST(Vc1StreamParser, HandsOutOneRecordForEachCall) {
  const ZEVContextExPtr pContext = MakeContext();
  const ZEVComponentPtr pParser = MakeStreamParser(pContext, ZEV_CODEC_VC1);
  ASSERT_EQ(ZEV_OK, pParser->Init(ZEV_SURFACE_NV12, 320, 240));
  EXPECT_EQ(0, PropertyOf<int>(pParser, ZEV_VIDEO_PARSER_WIDTH));
  EXPECT_EQ(4, PropertyOf<int>(pParser, ZEV_VIDEO_DPB_SIZE));

  EXPECT_EQ(ZEV_FAIL, pParser->SubmitInput(MakeInput(pContext, Advanced{.interlace = true}.Write())));
  EXPECT_EQ((ZEVRect{0, 0, 64, 32}), PropertyOf<ZEVRect>(pParser, ZEV_VIDEO_CROP_RECT));

  EXPECT_EQ(ZEV_REPEAT, pParser->SubmitInput(MakeInput(pContext, Join({Frame("11 000"), SecondField()}))));
  EXPECT_EQ(ZEV_OK, pParser->SubmitInput(nullptr));
  for (const Bytes& expected : {Frame("11 000"), SecondField()}) {
    ZEVDataPtr pRecord;
    ASSERT_EQ(ZEV_OK, pParser->QueryOutput(pRecord.Receive()));
    const ByteSpan bytes = HostBytesOf(ZEVBufferPtr(pRecord));
    ASSERT_EQ(1'048'896u, bytes.size());
    EXPECT_EQ(Padded(expected), BitstreamOf(*reinterpret_cast<const Record*>(bytes.data())));
  }
}

// A picture that is left out makes its own input no failure, and no other: a later input without a picture fails as
// ever, and an input whose B picture is left out before a pair of fields still hands out both fields.
TEST(Vc1StreamParser, ALeftOutPictureAnswersForItsOwnInputAlone) {
  const ZEVContextExPtr pContext = MakeContext();
  const ZEVComponentPtr pParser = MakeStreamParser(pContext, ZEV_CODEC_VC1);
  ASSERT_EQ(ZEV_OK, pParser->Init(ZEV_SURFACE_NV12, 320, 240));
  const auto submit = [&](const Bytes& input) {
    return pParser->SubmitInput(input.empty() ? nullptr : ZEVDataPtr(MakeInput(pContext, input)).Get());
  };
  const auto records = [&] {
    int count = 0;
    for (ZEVDataPtr pRecord; pParser->QueryOutput(pRecord.Receive()) == ZEV_OK && pRecord != nullptr; pRecord = {}) {
      ++count;
    }
    return count;
  };
  const Bytes openEntry = EntryPoint("0000 0 0 0 00 0 0 00 0 0 0");
  const Bytes b = Frame("0 10");

  EXPECT_EQ(ZEV_FAIL, submit(Advanced{.interlace = true}.Write()));
  EXPECT_EQ(ZEV_OK, submit(Join({openEntry, Frame("0 110")})));
  EXPECT_EQ(1, records());
  EXPECT_EQ(ZEV_OK, submit(b));
  EXPECT_EQ(ZEV_FAIL, submit(openEntry));
  EXPECT_EQ(0, records());

  EXPECT_EQ(ZEV_REPEAT, submit(Join({b, Frame("11 001"), SecondField()})));
  EXPECT_EQ(ZEV_OK, submit({}));
  EXPECT_EQ(2, records());
}

TEST(Vc1StreamParser, BothEnginesRefuseMissingArgumentsUnderTheirOwnNames) {
  const ZEVContextExPtr pContext = MakeContext();
  for (const auto& [codecId, scope] : {std::pair(ZEV_CODEC_WMV3, "WMVParser"), std::pair(ZEV_CODEC_VC1, "VC1Parser")}) {
    const ZEVVideoParserEnginePtr pEngine = CreateParser(codecId, pContext);
    TraceCapture trace(ZEV_TRACE_ERROR);
    EXPECT_EQ(ZEV_INVALID_ARG, pEngine->ProcessExtraData(nullptr));
    EXPECT_EQ(ZEV_INVALID_ARG, pEngine->ParseBuffer(nullptr, nullptr));
    ZEVDataPtr pRecord;
    EXPECT_EQ(ZEV_FAIL, pEngine->ParseBuffer(nullptr, pRecord.Receive()));
    const auto says = [name = scope](const char* pText) { return FieldsAre(name, "Error", _, HasSubstr(pText)); };
    EXPECT_THAT(trace.Lines(), ElementsAre(says("ProcessExtraData() - Incorrect input data"),
                                           says("ParseBuffer() - Incorrect output data")));
  }
}

}  // namespace
}  // namespace zev::test::vc1
