// Hand-built MPEG streams through the framework's side of the parsers: what only shows with a context and a driver.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <cstddef>

#include "decoder/dxva/buffer_pack.h"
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

// Runs the same stream through each engine and checks both ends: the pictures handed to the
// caller, and the submissions that the driver saw for them.
TEST_F(MpegDecoder, AFieldPairIsOnePictureWhetherItSharesAPacketOrNot) {
  using namespace mpeg2;
  const PacketFile file = {.packets = {Join({SequenceHeader(), SequenceExtension(), CodedPicture('I')}),  //
                                       CodedPicture('P', kTop), CodedPicture('P', kBottom),               //
                                       CodedPicture('B', kBottom), CodedPicture('B', kTop),               //
                                       Join({CodedPicture('P', kTop), CodedPicture('P', kBottom)})}};
  for (const Engine engine : kEngines) {
    // Recording starts again for each engine, so the count below covers this pass alone.
    emulator::StartRecording();
    // Rows are in display order, so the B pair comes before the P pair that was decoded ahead of
    // it. The first value is the packet that completed the picture: 4 for the B pair, 2 for the
    // first P pair, 5 for the pair in one packet. The frame type of a pair follows whichever field
    // was coded first.
    EXPECT_THAT(DecoderHarness(engine, ZEV_CODEC_MPEG2).Decode(file),
                ElementsAre(FieldsAre(0, 64, 48, ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST, _),
                            FieldsAre(4, 64, 48, ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST, _),
                            FieldsAre(2, 64, 48, ZEV_FRAME_INTERLEAVED_TOP_FIRST, _),
                            FieldsAre(5, 64, 48, ZEV_FRAME_INTERLEAVED_TOP_FIRST, _)));
    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(6u, submissions.size());
    // Submissions 1 and 2 are the fields of the first P pair and must land in one surface; 3
    // starts the B pair, which needs another.
    EXPECT_EQ(submissions[1].target, submissions[2].target);
    EXPECT_NE(submissions[2].target, submissions[3].target);
  }
}

// The fields around the flush have opposite parity, so a decoder that still remembered the top
// field could take the bottom one as its pair. The P field after them must complete the new frame
// instead.
TEST_F(MpegDecoder, AFlushForgetsTheFieldThatWaitsForItsPair) {
  using namespace mpeg2;
  const Bytes header = Join({SequenceHeader(), SequenceExtension()});
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    DecoderHarness decoder(engine, ZEV_CODEC_MPEG2);
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
    ASSERT_EQ(decoder.Submit(Join({header, CodedPicture('I', kTop)})), ZEV_OK);
    decoder->Flush();

    // Started after the flush, so the submissions of the forgotten top field are not counted.
    emulator::StartRecording();
    ASSERT_EQ(decoder.Submit(Join({header, CodedPicture('I', kBottom)})), ZEV_OK);
    ASSERT_EQ(decoder.Submit(CodedPicture('P', kTop)), ZEV_OK);
    const std::vector<ZEVSurfacePtr> pictures = decoder.Drain();
    ASSERT_EQ(pictures.size(), 1U);
    EXPECT_EQ(pictures[0]->GetFrameType(), ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST);
    // After the flush the P field has no anchor before its frame: it names the I field, decoded alone into another
    // surface first.
    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(submissions.size(), 3U);
    EXPECT_NE(submissions[0].target, submissions[1].target);
    EXPECT_EQ(submissions[1].target, submissions[2].target);
    std::vector<DXVA_PictureParameters> sent;
    for (const emulator::Submission& submission : submissions) {
      sent.push_back(dxva::StructureFrom<DXVA_PictureParameters>(submission.buffers.at(0).bytes));
    }
    // The lone decode and the field's own decode both count as first fields, since they carry the
    // same field and differ in their surface. Only the P field is a second one.
    EXPECT_EQ(sent[0].bSecondField, 0);
    EXPECT_EQ(sent[1].bSecondField, 0);
    EXPECT_EQ(sent[2].bSecondField, 1);
    EXPECT_EQ(sent[2].wForwardRefPictureIndex, sent[0].wDecodedPictureIndex);
  }
}

// The P pictures after a flush predict from pictures before it: they never reach the driver, and the next I picture's
// P pictures name it.
TEST_F(MpegDecoder, AFlushLeavesOutThePPicturesBeforeTheNextI) {
  using namespace mpeg2;
  const Bytes header = Join({SequenceHeader(), SequenceExtension()});
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    DecoderHarness decoder(engine, ZEV_CODEC_MPEG2);
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
    ASSERT_EQ(decoder.Submit(Join({header, CodedPicture('I')})), ZEV_OK);
    ASSERT_EQ(decoder.Submit(CodedPicture('P')), ZEV_OK);
    decoder->Flush();

    // A P picture then has nothing to predict from, and is left out.
    emulator::StartRecording();
    // The repeated sequence header does not make the P picture decodable. The result asks for more
    // input rather than reporting an error, so a caller just goes on feeding packets.
    ASSERT_EQ(decoder.Submit(Join({header, CodedPicture('P')})), ZEV_NEED_MORE_INPUT);
    EXPECT_THAT(emulator::RecordedSubmissions(), ::testing::IsEmpty());
    ASSERT_EQ(decoder.Submit(CodedPicture('I')), ZEV_OK);
    ASSERT_EQ(decoder.Submit(CodedPicture('P')), ZEV_OK);
    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(submissions.size(), 2U);
    const auto intra = dxva::StructureFrom<DXVA_PictureParameters>(submissions[0].buffers.at(0).bytes);
    const auto sent = dxva::StructureFrom<DXVA_PictureParameters>(submissions[1].buffers.at(0).bytes);
    EXPECT_EQ(sent.wForwardRefPictureIndex, intra.wDecodedPictureIndex);
  }
}

// After a picture is lost, at its load or its submission, the pictures that would predict from it are left out up to
// the next I picture, and the B pictures that follow that I picture but predict from before it.
TEST_F(MpegDecoder, APictureThatIsLostIsNoAnchor) {
  using namespace mpeg2;
  const Bytes header = Join({SequenceHeader(), SequenceExtension(), GroupHeader(/*closed=*/false)});
  for (const Engine engine : kEngines) {
    const bool dxva2 = engine == Engine::Dxva2;
    // The first name fails the submission and the second fails the load of a buffer; each engine
    // has its own names for these calls.
    for (const char* pCall : {dxva2 ? "Execute" : "SubmitDecoderBuffers", dxva2 ? "GetBuffer" : "GetDecoderBuffer"}) {
      SCOPED_TRACE(::testing::PrintToString(engine) + " " + pCall);
      DecoderHarness decoder(engine, ZEV_CODEC_MPEG2);
      ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
      ASSERT_EQ(decoder.Submit(Join({header, CodedPicture('I')})), ZEV_OK);
      emulator::FailCall(pCall);
      EXPECT_NE(decoder.Submit(CodedPicture('P')), ZEV_OK);

      emulator::StartRecording();
      // Leaving a picture out is no error to the caller: these return ZEV_OK, and only the empty
      // recording shows that nothing was sent.
      for (const char type : {'P', 'B'}) EXPECT_EQ(decoder.Submit(CodedPicture(type)), ZEV_OK);
      EXPECT_THAT(emulator::RecordedSubmissions(), ::testing::IsEmpty());
      for (const char type : {'I', 'B', 'P', 'B'}) {
        EXPECT_EQ(decoder.Submit(type == 'I' ? Join({header, CodedPicture(type)}) : CodedPicture(type)), ZEV_OK);
      }
      std::vector<DXVA_PictureParameters> sent;
      for (const emulator::Submission& submission : emulator::RecordedSubmissions()) {
        sent.push_back(dxva::StructureFrom<DXVA_PictureParameters>(submission.buffers.at(0).bytes));
      }
      ASSERT_EQ(sent.size(), 3U);  // the I, the P and the B between them
      EXPECT_EQ(sent[0].bPicIntra, 1);
      EXPECT_EQ(sent[1].wForwardRefPictureIndex, sent[0].wDecodedPictureIndex);
      EXPECT_EQ(sent[2].wForwardRefPictureIndex, sent[0].wDecodedPictureIndex);
      EXPECT_EQ(sent[2].wBackwardRefPictureIndex, sent[1].wDecodedPictureIndex);
    }
  }
}

// Six VOPs go in and four pictures come out: the uncoded P, which repeats time 2, and the closing
// S give none.
TEST_F(MpegDecoder, PackedVopsComeOutInDisplayOrder) {
  using namespace mpeg4;
  const PacketFile file = {.extradata = Vol().Write(),
                           .packets = {Vop('I'), Join({Vop('P', 2), Vop('B', 1)}), Vop('P', 2, 0, /*coded=*/false),
                                       Join({Vop('P', 3), Vop('S', 4)})}};
  std::vector<uint32_t> stamps;
  for (const OutputPicture& picture : DecoderHarness(Engine::Direct3D11, ZEV_CODEC_MPEG4).Decode(file)) {
    stamps.push_back(picture.stamp);
  }
  // Stamps rise in decode order: I 1, P 2, B 3, P 4. The B shares a packet with the P that it
  // follows but has the earlier time, so 3 comes out before 2.
  EXPECT_THAT(stamps, ElementsAre(1, 3, 2, 4));
}

TEST(MpegParserEngines, CheckTheirArgumentsAndLeaveTheOutputAloneWithoutARecord) {
  const ZEVContextExPtr pContext = MakeContext();
  const ZEVBufferPtr pNoPicture = MakeInput(pContext, mpeg2::kSlices);
  const ZEVSurfacePtr pSurface = MakeSurface(pContext, ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 16, 16);
  for (const ZEV_CODEC_ID codecId : {ZEV_CODEC_MPEG2, ZEV_CODEC_MPEG4}) {
    const bool isMpeg2 = codecId == ZEV_CODEC_MPEG2;
    const ZEVVideoParserEnginePtr pParser = CreateParser(codecId, pContext);
    // Preset to a real object, so that a parser that cleared or replaced the output without having
    // a record would be noticed.
    ZEVData* pOutput = pSurface;
    // A parser can be created without a context; the refusal comes only at its first use.
    EXPECT_EQ(ZEV_INVALID_ARG, CreateParser(codecId, nullptr)->ParseBuffer(pNoPicture, &pOutput));
    EXPECT_EQ(ZEV_INVALID_ARG, pParser->ParseBuffer(pNoPicture, nullptr));
    // A surface is valid data but not an input buffer, hence a different error from the one for a
    // null argument.
    EXPECT_EQ(ZEV_NO_INTERFACE, pParser->ParseBuffer(pSurface, &pOutput));
    // Null input is an error for MPEG-2 but accepted for MPEG-4, so the two parsers cannot share
    // one null check.
    EXPECT_EQ(isMpeg2 ? ZEV_INVALID_ARG : ZEV_OK, pParser->ParseBuffer(nullptr, &pOutput));
    EXPECT_EQ(ZEV_OK, pParser->ParseBuffer(pNoPicture, &pOutput));
    // Holds after all the calls above, including the two that return ZEV_OK: success alone does
    // not mean that a record was produced.
    EXPECT_EQ(pSurface.Get(), pOutput);
    EXPECT_EQ(isMpeg2 ? ZEV_NOT_IMPLEMENTED : ZEV_INVALID_ARG, pParser->ProcessExtraData(nullptr));
    EXPECT_EQ(isMpeg2 ? 3 : 4, pParser->GetDPBSize());
  }
}

}  // namespace
}  // namespace zev::test
