// Hand-built MPEG streams through the framework's side of the parsers: what only shows with a context and a driver.
#include <gmock/gmock.h>

#include "parsers/parser_engine.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/mpeg_writer.h"
#include "support/surfaces.h"

namespace zev::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::FieldsAre;

using MpegDecoder = DriverTest;

TEST_F(MpegDecoder, AFieldPairIsOnePictureWhetherItSharesAPacketOrNot) {
  using namespace mpeg2;
  const PacketFile file = {.packets = {Join({SequenceHeader(), SequenceExtension(), CodedPicture('I')}),  //
                                       CodedPicture('P', kTop), CodedPicture('P', kBottom),               //
                                       CodedPicture('B', kBottom), CodedPicture('B', kTop),               //
                                       Join({CodedPicture('P', kTop), CodedPicture('P', kBottom)})}};
  for (const Engine engine : kEngines) {
    emulator::StartRecording();
    EXPECT_THAT(DecoderHarness(engine, ZEV_CODEC_MPEG2).Decode(file),
                ElementsAre(FieldsAre(0, 64, 48, ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST, _),
                            FieldsAre(4, 64, 48, ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST, _),
                            FieldsAre(2, 64, 48, ZEV_FRAME_INTERLEAVED_TOP_FIRST, _),
                            FieldsAre(5, 64, 48, ZEV_FRAME_INTERLEAVED_TOP_FIRST, _)));
    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(6u, submissions.size());
    EXPECT_EQ(submissions[1].target, submissions[2].target);
    EXPECT_NE(submissions[2].target, submissions[3].target);
  }
}

TEST_F(MpegDecoder, PackedVopsComeOutInDisplayOrder) {
  using namespace mpeg4;
  const PacketFile file = {.extradata = Vol().Write(),
                           .packets = {Vop('I'), Join({Vop('P', 2), Vop('B', 1)}), Vop('P', 2, 0, /*coded=*/false),
                                       Join({Vop('P', 3), Vop('S', 4)})}};
  std::vector<uint32_t> stamps;
  for (const OutputPicture& picture : DecoderHarness(Engine::Direct3D11, ZEV_CODEC_MPEG4).Decode(file)) {
    stamps.push_back(picture.stamp);
  }
  EXPECT_THAT(stamps, ElementsAre(1, 3, 2, 4));
}

TEST(MpegParserEngines, CheckTheirArgumentsAndLeaveTheOutputAloneWithoutARecord) {
  const ZEVContextExPtr pContext = MakeContext();
  const ZEVBufferPtr pNoPicture = MakeInput(pContext, mpeg2::kSlices);
  const ZEVSurfacePtr pSurface = MakeSurface(pContext, ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 16, 16);
  for (const ZEV_CODEC_ID codecId : {ZEV_CODEC_MPEG2, ZEV_CODEC_MPEG4}) {
    const bool isMpeg2 = codecId == ZEV_CODEC_MPEG2;
    const ZEVVideoParserEnginePtr pParser = CreateParser(codecId, pContext);
    ZEVData* pOutput = pSurface;
    EXPECT_EQ(ZEV_INVALID_ARG, CreateParser(codecId, nullptr)->ParseBuffer(pNoPicture, &pOutput));
    EXPECT_EQ(ZEV_INVALID_ARG, pParser->ParseBuffer(pNoPicture, nullptr));
    EXPECT_EQ(ZEV_NO_INTERFACE, pParser->ParseBuffer(pSurface, &pOutput));
    EXPECT_EQ(isMpeg2 ? ZEV_INVALID_ARG : ZEV_OK, pParser->ParseBuffer(nullptr, &pOutput));
    EXPECT_EQ(ZEV_OK, pParser->ParseBuffer(pNoPicture, &pOutput));
    EXPECT_EQ(pSurface.Get(), pOutput);
    EXPECT_EQ(isMpeg2 ? ZEV_NOT_IMPLEMENTED : ZEV_INVALID_ARG, pParser->ProcessExtraData(nullptr));
    EXPECT_EQ(isMpeg2 ? 3 : 4, pParser->GetDPBSize());
  }
}

}  // namespace
}  // namespace zev::test
