// Hand-built H.265 streams and records on their way to the driver and out again.
#include <gmock/gmock.h>

#include "parsers/parser_engine.h"
#include "support/builder_rig.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/h265_writer.h"
#include "support/heap_record_output.h"
#include "support/surfaces.h"
#include "support/trace_capture.h"
#include "zev/parsed_data_h265.h"

namespace zev::test::h265 {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

using H265Decoder = DriverTest;

// Builds small H.265 streams by hand and checks them at three stages: the decoder's display order,
// the builder's verdict on a record, and the parsers' output and refusals. Picture() writes the
// packets against this one sequence, whose parameter sets go in separately, as extradata. Order
// counts have 16 bits, so a count of 65'535 soon after a count of 0 is read as -1.
const Sequence kSequence{.sps = {.orderCountBits = 16}};

Bytes Picture(Type type, int order = 0, const std::vector<Reference>& references = {}) {
  return kSequence.Write({type, order, references});
}

// A picture that starts a new sequence puts every earlier picture before it, even one with a
// higher count: after the end of a sequence, count 4 is shown behind count 9. Count 0 alone starts
// nothing, so 1, 0, 65'535 after a CRA picture leave as -1, 0, 1.
TEST_F(H265Decoder, PicturesLeaveInDisplayOrderWhereverTheCountsBeginAnew) {
  const struct {
    const char* name;
    std::vector<Bytes> packets;
    // Indexes into packets in the order of display. An index that is left out, such as 3 behind
    // the broken link, belongs to a picture that must not be shown.
    std::vector<int> order;
  } kCases[] = {
      {"long sequence",
       {Picture(kIdr), Picture(kTrailR, 30'000), Picture(kTrailN, 20'000), Picture(kIdr), Picture(kRadlR, 65'535)},
       {0, 2, 1, 4, 3}},
      {"broken link",
       {Picture(kIdr), Picture(kTrailR, 9), Picture(kBla, 4, {{-4, false}}), Picture(kRaslR, 2), Picture(kRadlR, 3)},
       {0, 1, 4, 2}},
      {"end of sequence",
       {Picture(kIdr), Join({Picture(kTrailR, 9), NalUnit(kEndOfSequence)}), Picture(kCra, 4, {{-4, false}})},
       {0, 1, 2}},
      {"skipped picture before a trailing one",
       {Picture(kIdr), Picture(kTrailR, 6), Picture(kCra, 8, {{-2, false}}), Picture(kRaslR, 5)},
       {0, 3, 1, 2}},
      {"count 0 within a sequence", {Picture(kCra, 1), Picture(kRadlR, 0), Picture(kRadlR, 65'535)}, {2, 1, 0}},
  };
  for (const auto& [name, packets, order] : kCases) {
    const PacketFile file{.extradata = kSequence.Sets(), .packets = packets};
    EXPECT_EQ(order, PacketsOf(DecoderHarness(Engine::Direct3D11, ZEV_CODEC_H265).Decode(file))) << name;
  }
}

TEST(H265Builder, RefusesARecordThatIsShortOrClaimsTooManyBytes) {
  HeapRecordOutput output(0);
  auto* pRecord = output.Create<ZEVParsedDataH265>();
  BuilderRig builder({.codecId = ZEV_CODEC_H265});
  // One byte over the limit, which is itself allowed: the same record passes below with exactly
  // 8'000'000.
  pRecord->bitstreamSize = 8'000'001;
  EXPECT_EQ(ZEV_INVALID_ARG, builder.Submit(output.Data()));
  pRecord->bitstreamSize = 8'000'000;
  // The claimed size is now valid, but the span ends one byte before the record does.
  EXPECT_EQ(ZEV_INVALID_ARG, builder.Submit(output.Data().first(8'001'259)));
  EXPECT_EQ(ZEV_OK, builder.Submit(output.Data()));
}

TEST(H265StreamParser, HandsOutOneRecordForEachAccessUnit) {
  const auto context = MakeContext();
  const ZEVComponentPtr parser = MakeStreamParser(context, ZEV_CODEC_H265);
  ASSERT_EQ(ZEV_OK, parser->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeInput(context, kSequence.Sets())));
  ASSERT_EQ(ZEV_OK, parser->Init(ZEV_SURFACE_NV12, 0, 0));
  ASSERT_EQ(ZEV_OK, parser->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeContext()));  // no buffer, so passed over
  EXPECT_EQ(5, PropertyOf<int32_t>(parser, L"DPBSize"));

  ASSERT_EQ(ZEV_OK, parser->SubmitInput(MakeInput(context, Picture(kIdr))));
  ZEVDataPtr output;
  parser->QueryOutput(output.Receive());
  ASSERT_TRUE(output != nullptr);
  // The record has its full size however small the picture is: room for 8'000'000 bytes of
  // bitstream and 1'260 bytes besides.
  EXPECT_EQ(8'001'260u, ZEVBufferPtr(output)->GetSize());
  EXPECT_EQ(32, PropertyOf<int32_t>(parser, L"Height"));
}

// The H.264 engine shares these checks with the H.265 one.
TEST(NalParserEngines, RefuseMissingArgumentsAndWhatIsNoBufferUnderTheirOwnNames) {
  const ZEVContextExPtr pContext = MakeContext();
  const ZEVBufferPtr pInput = MakeInput(pContext, Picture(kIdr));
  const ZEVSurfacePtr pSurface = MakeSurface(pContext, ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 16, 16);
  for (const auto& [codecId, scope] :
       {std::pair(ZEV_CODEC_H264, "H264Parser"), std::pair(ZEV_CODEC_H265, "H265Parser_fast")}) {
    TraceCapture trace(ZEV_TRACE_ERROR);
    const ZEVVideoParserEnginePtr pEngine = CreateParser(codecId, pContext);
    // Holds a known pointer, so that the check after the calls can tell whether a refused call
    // wrote to its output.
    ZEVData* pOutput = pSurface;
    EXPECT_EQ(ZEV_NO_INTERFACE, pEngine->ProcessExtraData(nullptr));
    EXPECT_EQ(ZEV_INVALID_ARG, pEngine->ParseBuffer(pInput, nullptr));
    EXPECT_EQ(ZEV_NO_INTERFACE, pEngine->ParseBuffer(pSurface, &pOutput));
    EXPECT_EQ(ZEV_INVALID_ARG, CreateParser(codecId, nullptr)->ParseBuffer(pInput, &pOutput));
    EXPECT_EQ(pSurface.Get(), pOutput);

    // The third field of a trace line is left open. ElementsAre wants these four lines alone, in
    // the order of the four calls.
    const auto says = [name = scope](const char* pText) { return FieldsAre(name, "Error", _, HasSubstr(pText)); };
    EXPECT_THAT(trace.Lines(), ElementsAre(says("ParseBuffer() - Input data is not an ZEVBuffer"),
                                           says("ParseBuffer() - Incorrect output data"),
                                           says("ParseBuffer() - No ZEVBuffer interface in input data"),
                                           says("ParseBuffer() - ZEVContext is not set")));
  }
}

}  // namespace
}  // namespace zev::test::h265
