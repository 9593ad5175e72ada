// Hand-built H.264 streams through the DLL's components: what only shows with a context and a driver.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include "decoder/dxva/buffer_pack.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/failing_malloc.h"
#include "support/h264_writer.h"
#include "support/surfaces.h"
#include "zev/parsed_data_h264.h"

namespace zev::test::h264 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using H264Decoder = DriverTest;

const Sequence kBaseView;

PacketFile StereoFile() { return WriteStereo({Slice{Type::Idr}, {Type::P, 1, 4}, {Type::B, 2, 2, 0, false}}); }

TEST_F(H264Decoder, StereoStreamGivesBothViewsOfEachPicture) {
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    emulator::StartRecording();
    const std::vector<OutputPicture> pictures = DecoderHarness(engine, ZEV_CODEC_H264VLDMVC).Decode(StereoFile());
    ASSERT_THAT(PacketsOf(pictures), ElementsAre(0, 0, 2, 2, 1, 1));
    EXPECT_EQ(0x30000000, pictures[2].frameType);
    EXPECT_EQ(0x50000000, pictures[3].frameType);
    const std::vector<emulator::SubmittedBuffer> buffers = emulator::RecordedSubmissions().back().buffers;
    EXPECT_EQ(engine == Engine::Direct3D11 ? std::pair(4u, 2411u) : std::pair(5u, 1040u),
              std::pair(unsigned(buffers.size()), unsigned(buffers.at(0).bytes.size())));
  }
}

TEST_F(H264Decoder, StereoStreamThatStartsBeforeItsIdrPictureLeavesOutBothViews) {
  const PacketFile file = WriteStereo({Slice{Type::P, 1, 2}, {Type::Idr}, {Type::P, 1, 4}});
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    emulator::StartRecording();
    EXPECT_THAT(PacketsOf(DecoderHarness(engine, ZEV_CODEC_H264VLDMVC).Decode(file)), ElementsAre(1, 1, 2, 2));
    EXPECT_EQ(4u, emulator::RecordedSubmissions().size());
  }
}

TEST_F(H264Decoder, DriverWithoutStereoDecodesTheBaseView) {
  emulator::RefuseProfile(emulator::kProfileH264Stereo);
  emulator::RefuseProfile(emulator::kProfileH264Mvc);
  for (const Engine engine : kEngines) {
    EXPECT_THAT(PacketsOf(DecoderHarness(engine, ZEV_CODEC_H264VLDMVC).Decode(StereoFile())), ElementsAre(0, 2, 1));
  }
}

TEST_F(H264Decoder, FieldsShareASurfaceWhetherTheyShareAPacketOrNot) {
  const Sequence sequence{.sps = {.framesOnly = false}};
  const PacketFile file{
      .packets = {WriteAll(sequence, {{Type::Idr, 0, 0, 0, true, Field::Top}, {Type::P, 0, 1, 0, true, Field::Bottom}}),
                  sequence.Write({Type::P, 1, 2, 0, true, Field::Bottom}),
                  sequence.Write({Type::P, 1, 3, 0, true, Field::Top})}};
  for (const Engine engine : kEngines) {
    emulator::StartRecording();
    const std::vector<OutputPicture> pictures = DecoderHarness(engine, ZEV_CODEC_H264).Decode(file);
    const std::vector<emulator::Submission> fields = emulator::RecordedSubmissions();
    ASSERT_EQ(4u, fields.size());
    EXPECT_TRUE(fields[0].target == fields[1].target && fields[1].target != fields[2].target &&
                fields[2].target == fields[3].target);
    ASSERT_EQ(2u, pictures.size());
    EXPECT_EQ(ZEV_FRAME_INTERLEAVED_TOP_FIRST, pictures[0].frameType);
    EXPECT_EQ(ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST, pictures[1].frameType);
  }
}

// Memory operation 5 on a frame whose two counts differ, and on the first field of a pair. Each access unit is a
// packet, as FFmpeg splits them.
PacketFile UnmarkingAllFile() {
  const Sequence sequence{.sps = {.orderCountBits = 6, .framesOnly = false}, .pps = {.bottomFieldOrderPresent = true}};
  const std::vector<Slice> slices = {
      {Type::Idr, 0, 0, 1},
      {Type::P, 1, 8, 1},
      {Type::B, 2, 4, 1, false},
      {Type::P, 2, 16, 1, true, Field::None, {5}},  // from now on frame_num 0, counts 0 and 1
      {Type::P, 1, 8, 1},
      {Type::B, 2, 4, 1, false},
      {Type::P, 2, 16, 0, true, Field::Top},
      {Type::P, 2, 17, 0, true, Field::Bottom},
      {Type::P, 3, 24, 0, true, Field::Top, {5}},  // from now on frame_num 0, count 0
      {Type::P, 0, 1, 0, true, Field::Bottom},
      {Type::P, 1, 8, 0, true, Field::Top},
      {Type::P, 1, 9, 0, true, Field::Bottom},
      {Type::B, 2, 4, 0, false, Field::Top},
      {Type::B, 2, 5, 0, false, Field::Bottom},
  };
  PacketFile file{.extradata = sequence.Sets()};
  for (const Slice& slice : slices) file.packets.push_back(sequence.Write(slice));
  return file;
}

// Each later picture names the pictures of operation 5 by frame_num 0 and their counts less tempPicOrderCnt, which
// the driver finds in their surfaces; and pictures leave in display order all the same.
TEST_F(H264Decoder, PicturesRenamedByMemoryOperation5AreFoundAndShownInOrder) {
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    // FFmpeg's decoder shows the frames of these packets in this order. A picture here carries the packet of its
    // last field, where FFmpeg gives that of the first (6, 8, 12, 10).
    EXPECT_THAT(PacketsOf(DecoderHarness(engine, ZEV_CODEC_H264).Decode(UnmarkingAllFile())),
                ElementsAre(0, 2, 1, 3, 5, 4, 7, 9, 13, 11));
  }
}

// A stream that starts elsewhere than at an IDR picture: what is left out takes no surface and reaches no driver, and
// what follows is decoded as after an IDR picture. The orders are worked out by hand from H.264 C.4.
TEST_F(H264Decoder, PicturesLeftOutAtTheStartAreNeverSubmitted) {
  const struct {
    const char* name;
    Sequence sequence;
    std::vector<Slice> slices;  // a packet each
    std::vector<int> shown;
    size_t submitted;
  } kCases[] = {
      {"an I picture, a gap in frame_num, and memory operation 5 after it",
       {.sps = {.orderCountBits = 6, .gapsAllowed = true}},
       {{Type::P, 1, 2},
        {Type::I, 3, 8},
        {Type::B, 4, 4, 0, false},
        {Type::P, 4, 16, 0, true, Field::None, {5}},  // from now on frame_num 0, count 0
        {Type::P, 1, 8},
        {Type::B, 2, 4, 0, false}},
       {1, 3, 5, 4},
       4},
      {"a pair of fields that starts at its I field",
       {.sps = {.framesOnly = false}},
       {{Type::P, 0, 0, 0, true, Field::Top},
        {Type::I, 0, 1, 0, true, Field::Bottom},  // left out with its first field
        {Type::I, 1, 4, 0, true, Field::Top},
        {Type::P, 1, 5, 0, true, Field::Bottom},
        {Type::P, 2, 8, 0, true, Field::Top},
        {Type::P, 2, 9, 0, true, Field::Bottom}},
       {3, 5},  // each picture with the packet of its second field
       4},
  };
  for (const auto& [name, sequence, slices, shown, submitted] : kCases) {
    PacketFile file{.extradata = sequence.Sets()};
    for (const Slice& slice : slices) file.packets.push_back(sequence.Write(slice));
    for (const Engine engine : kEngines) {
      SCOPED_TRACE(::testing::Message() << name << ", " << ::testing::PrintToString(engine));
      DecoderHarness decoder(engine, ZEV_CODEC_H264);
      ASSERT_EQ(ZEV_OK, decoder->Init(ZEV_SURFACE_NV12, 0, 0));
      emulator::StartRecording();
      EXPECT_EQ(ZEV_NEED_MORE_INPUT, decoder.Submit(Join({sequence.Sets(), file.packets[0]})));
      EXPECT_EQ(nullptr, decoder.Take());
      EXPECT_TRUE(emulator::RecordedSubmissions().empty());

      emulator::StartRecording();
      EXPECT_THAT(PacketsOf(DecoderHarness(engine, ZEV_CODEC_H264).Decode(file)), ElementsAreArray(shown));
      EXPECT_EQ(submitted, emulator::RecordedSubmissions().size());
    }
  }
}

// A packet for each slice; the first slice behind a recovery point message that names the picture `frameCount` frames
// on. Stereo slices carry both views.
PacketFile RecoveryFile(const Sequence& sequence, const std::vector<Slice>& slices, int frameCount, bool stereo) {
  PacketFile file = stereo ? WriteStereo(slices, sequence.sps) : PacketFile{.extradata = sequence.Sets()};
  if (!stereo) {
    for (const Slice& slice : slices) file.packets.push_back(sequence.Write(slice));
  }
  file.packets.at(0) = Join({Sei(RecoveryPointMessage(frameCount)), file.packets[0]});
  return file;
}

// From a recovery point up to the picture that it names, the pictures are decoded, since the named one and those
// after it predict from them, but never handed out; their surfaces go back to the pool once no picture names them.
TEST_F(H264Decoder, PicturesThatARecoveryPointHidesAreDecodedButNeverHandedOut) {
  constexpr int kHidden = 60;  // more than the pool has surfaces
  std::vector<Slice> longRun;
  for (int frameNum = 1; frameNum <= kHidden + 2; ++frameNum) longRun.push_back({Type::P, frameNum, 2 * frameNum});
  const Sequence fields{.sps = {.framesOnly = false}};
  const struct {
    const char* name;
    ZEV_CODEC_ID codecId;
    PacketFile file;
    std::vector<int> shown;
  } kCases[] = {
      {"a long run of frames",
       ZEV_CODEC_H264,
       RecoveryFile({.sps = {.frameNumBits = 8, .orderCountBits = 10}}, longRun, kHidden, false),
       {kHidden, kHidden + 1}},
      {"a pair of fields",
       ZEV_CODEC_H264,
       RecoveryFile(fields,
                    {{Type::P, 3, 0, 0, true, Field::Top},
                     {Type::P, 3, 1, 0, true, Field::Bottom},
                     {Type::P, 4, 4, 0, true, Field::Top},
                     {Type::P, 4, 5, 0, true, Field::Bottom}},
                    1, false),
       {3}},  // with the packet of its second field
      {"both views of a stereo picture",
       ZEV_CODEC_H264VLDMVC,
       RecoveryFile(kBaseView, {{Type::P, 1, 2}, {Type::P, 2, 4}}, 1, true),
       {1, 1}},
  };
  for (const auto& [name, codecId, file, shown] : kCases) {
    for (const Engine engine : kEngines) {
      SCOPED_TRACE(::testing::Message() << name << ", " << ::testing::PrintToString(engine));
      emulator::StartRecording();
      DecoderHarness decoder(engine, codecId);
      EXPECT_THAT(PacketsOf(decoder.Decode(file)), ElementsAreArray(shown));
      EXPECT_EQ(0u, decoder.Refusals());
      const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
      EXPECT_EQ(file.packets.size() * (codecId == ZEV_CODEC_H264VLDMVC ? 2 : 1), submissions.size());
      if (codecId != ZEV_CODEC_H264 || submissions.empty()) continue;
      // The first picture that is shown names the last hidden one, which the driver finds in its surface.
      const auto named =
          dxva::StructureFrom<DXVA_PicParams_H264>(submissions.at(submissions.size() - 2).buffers.at(0).bytes);
      EXPECT_NE(0xFF, named.RefFrameList[0].bPicEntry);
    }
  }
}

// A flush or a drain while pictures are hidden hands none of them out, and the decoder goes on from the next start.
TEST_F(H264Decoder, HiddenPicturesStayHiddenThroughAFlushAndADrain) {
  const Bytes hidden =
      Join({kBaseView.Sets(), Sei(RecoveryPointMessage(3)), WriteAll(kBaseView, {{Type::P, 1, 2}, {Type::P, 2, 4}})});
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    DecoderHarness decoder(engine, ZEV_CODEC_H264);
    ASSERT_EQ(ZEV_OK, decoder->Init(ZEV_SURFACE_NV12, 0, 0));
    emulator::StartRecording();
    EXPECT_EQ(ZEV_OK, decoder.Submit(hidden));
    EXPECT_EQ(nullptr, decoder.Take());
    EXPECT_EQ(2u, emulator::RecordedSubmissions().size());

    ASSERT_EQ(ZEV_OK, decoder->Flush());
    EXPECT_EQ(ZEV_OK, decoder.Submit(WriteAll(kBaseView, {{Type::Idr}, {Type::P, 1, 2}})));
    EXPECT_EQ(2u, decoder.Drain().size());  // and ZEV_EOF after them

    ASSERT_EQ(ZEV_OK, decoder->Flush());
    EXPECT_EQ(ZEV_OK, decoder.Submit(hidden));
    EXPECT_TRUE(decoder.Drain().empty());  // ZEV_EOF at once
    EXPECT_EQ(6u, emulator::RecordedSubmissions().size());
  }
}

TEST_F(H264Decoder, SurfaceShowsTheCroppedPartOfTheFrame) {
  const Sequence sequence{.sps = {.widthInMbs = 8, .heightInMapUnits = 6, .crop = {{10, 1, 20, 2}}}};
  for (const Engine engine : kEngines) {
    DecoderHarness decoder(engine, ZEV_CODEC_H264);
    ASSERT_EQ(ZEV_OK, decoder->Init(ZEV_SURFACE_NV12, 106, 52));
    ASSERT_EQ(ZEV_OK, decoder.Submit(WriteAll(sequence, {{Type::Idr}})));
    const std::vector<ZEVSurfacePtr> surfaces = decoder.Drain();
    ZEVPlane* pLuma = surfaces.at(0)->GetPlaneAt(0);
    EXPECT_EQ(std::tuple(20, 40, 106, 52),
              std::tuple(pLuma->GetOffsetX(), pLuma->GetOffsetY(), pLuma->GetWidth(), pLuma->GetHeight()));
    const emulator::Plane memory = emulator::MemoryOf(static_cast<IUnknown*>(pLuma->GetNative())).value().planes.at(0);
    EXPECT_TRUE(memory.width >= 126 && memory.height >= 92) << memory.width << " x " << memory.height;
  }
}

TEST_F(H264Decoder, ACopyHoldsTheCroppedPartOfTheFrame) {
  const Sequence sequence{.sps = {.widthInMbs = 8, .heightInMapUnits = 6, .crop = {{10, 1, 20, 2}}}};
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    emulator::StartRecording();
    DecoderHarness decoder(engine, ZEV_CODEC_H264);
    decoder->SetProperty(L"SurfaceCopy", true);
    ASSERT_EQ(ZEV_OK, decoder->Init(ZEV_SURFACE_NV12, 106, 52));
    ASSERT_EQ(ZEV_OK, decoder.Submit(WriteAll(sequence, {{Type::Idr}})));

    // The driver only stamps the frame: known rows take the place of its pixels before the copy is made.
    auto* pTarget = static_cast<IUnknown*>(const_cast<void*>(emulator::RecordedSubmissions().at(0).target));
    const emulator::Plane luma = emulator::MemoryOf(pTarget).value().planes.at(0);
    const Picture frame =
        PatternPicture(ZEV_SURFACE_NV12, static_cast<int32_t>(luma.width), static_cast<int32_t>(luma.height), 1);
    for (uint32_t y = 0; y < luma.height; ++y) {
      std::copy_n(frame.planes[0].begin() + y * luma.width, luma.width, luma.data + y * luma.pitch);
    }
    const std::vector<ZEVSurfacePtr> surfaces = decoder.Drain();
    ASSERT_EQ(1u, surfaces.size());
    EXPECT_EQ(frame.Cut(20, 40, 106, 52).planes[0], ReadSurface(surfaces[0]).planes[0]);
  }
}

// The frame takes the last free surface, so the call answers ZEV_REPEAT before the fields behind it, and a null input
// asks for them later. When the second field finds no memory there, the first never comes out.
TEST_F(H264Decoder, AFirstFieldWhoseSecondFindsNoMemoryAfterARepeatNeverComesOut) {
  const Sequence sequence{.sps = {.framesOnly = false}};
  const Bytes frameThenFields =
      Join({sequence.Write({Type::P, 1, 2}), sequence.Write({Type::P, 2, 4, 0, true, Field::Top}),
            sequence.Write({Type::P, 2, 5, 0, true, Field::Bottom})});
  const FailingMalloc heap(GetModuleHandleW(nullptr));
  for (const Engine engine : kEngines) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(engine) << ", allocation " << nth);
      DecoderHarness decoder(engine, ZEV_CODEC_H264);
      ASSERT_EQ(ZEV_OK, decoder->Init(ZEV_SURFACE_NV12, 0, 0));
      ASSERT_EQ(ZEV_OK, decoder.Submit(WriteAll(sequence, {{Type::Idr}})));
      int frames = 1;
      while (decoder.Submit(sequence.Write({Type::Idr, 0, 0, 0, true, Field::None, {}, false, frames % 2})) == ZEV_OK) {
        ++frames;
      }
      ASSERT_NE(decoder.Take(), nullptr);
      ASSERT_EQ(ZEV_REPEAT, decoder.Submit(frameThenFields));
      ASSERT_NE(decoder.Take(), nullptr);

      FailingMalloc::Arm(nth, 1);
      const ZEV_RESULT result = decoder->SubmitInput(nullptr);
      const bool failed = FailingMalloc::Disarm();
      const std::vector<ZEVSurfacePtr> rest = decoder.Drain();
      std::vector<ZEV_FRAME_TYPE> fieldPairs;
      for (const ZEVSurfacePtr& pSurface : rest) {
        if (pSurface->GetFrameType() != ZEV_FRAME_PROGRESSIVE) fieldPairs.push_back(pSurface->GetFrameType());
      }
      // Those handed out, the frame, and the pair of fields if it was decoded whole.
      EXPECT_EQ(rest.size() + 2, static_cast<size_t>(frames + 1 + (result == ZEV_OK ? 1 : 0)));
      EXPECT_EQ(fieldPairs,
                (result == ZEV_OK ? std::vector{ZEV_FRAME_INTERLEAVED_TOP_FIRST} : std::vector<ZEV_FRAME_TYPE>()));
      if (!failed || HasFailure()) break;
    }
  }
}

TEST(H264StreamParser, HoldsItsInputUntilTheLastRecordOfIt) {
  const auto context = MakeContext();
  const ZEVComponentPtr parser = MakeStreamParser(context, ZEV_CODEC_H264);
  ASSERT_EQ(ZEV_OK, parser->Init(ZEV_SURFACE_NV12, 0, 0));

  // The bytes are wiped the moment that the buffer over them dies.
  struct Input final : ZEVBufferObserver {
    void ZEV_CALL OnBufferMemoryReleased(ZEVBuffer*) override { bytes.assign(bytes.size(), 0); }
    Bytes bytes = WriteAll(kBaseView, {{Type::Idr}, {Type::P, 1, 2}});
  } input;
  ZEVBufferPtr buffer;
  ASSERT_EQ(ZEV_OK,
            context->CreateBufferFromHostNative(input.bytes.data(), input.bytes.size(), buffer.Receive(), &input));
  ASSERT_EQ(ZEV_REPEAT, parser->SubmitInput(buffer));
  buffer = nullptr;
  ASSERT_EQ(ZEV_OK, parser->SubmitInput(nullptr));
  EXPECT_THAT(input.bytes, ::testing::Each(0));

  for (const int32_t frameNum : {0, 1}) {
    ZEVDataPtr output;
    parser->QueryOutput(output.Receive());
    const ZEVBufferPtr record(output);
    ASSERT_TRUE(record != nullptr);
    ASSERT_EQ(10'881'752u, record->GetSize());
    EXPECT_EQ(frameNum, static_cast<const ZEVParsedDataH264*>(record->GetNative())->frame_num);
  }
}

TEST(H264StreamParser, ExtradataThatIsNoBufferIsPassedOver) {
  const auto context = MakeContext();
  const ZEVComponentPtr parser = MakeStreamParser(context, ZEV_CODEC_H264);
  ASSERT_EQ(ZEV_OK, parser->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeInput(context, kBaseView.Sets())));
  ASSERT_EQ(ZEV_OK, parser->Init(ZEV_SURFACE_NV12, 0, 0));
  ASSERT_EQ(ZEV_OK, parser->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeContext()));
  EXPECT_EQ(64, PropertyOf<int32_t>(parser, ZEV_VIDEO_PARSER_WIDTH));
}

TEST(H264StreamParser, InputPropertyAsksForExcessHeaderElimination) {
  const auto context = MakeContext();
  const ZEVComponentPtr parser = MakeStreamParser(context, ZEV_CODEC_H264);
  ASSERT_EQ(ZEV_OK, parser->Init(ZEV_SURFACE_NV12, 0, 0));
  for (const bool eliminate : {true, false}) {
    const ZEVBufferPtr input = MakeInput(context, WriteAll(kBaseView, {{Type::Idr}}));
    if (eliminate) input->SetProperty(L"Excess Header Elimination Needed", false);  // its presence is what counts
    ASSERT_EQ(ZEV_OK, parser->SubmitInput(input));
    ZEVDataPtr output;
    parser->QueryOutput(output.Receive());
    ASSERT_TRUE(output != nullptr);
    EXPECT_EQ(eliminate, static_cast<const ZEVParsedDataH264*>(ZEVBufferPtr(output)->GetNative())->bitstream[0] != 0);
  }
}

}  // namespace
}  // namespace zev::test::h264
