// The two inputs that pass by the stream parser: DXVA buffer packs, made from the toolchain's own structures here, and
// parsed records.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "decoder/dxva/structures.h"
#include "support/builder_rig.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/mjpeg_fixtures.h"
#include "zev/dxva_buffers.h"
#include "zev/parsed_data_mjpeg.h"

namespace zev::test {
namespace {

using dxva::BytesOf;
using ::testing::ElementsAre;

// Feeds the decoder input that is already parsed, and checks what reaches the emulated driver,
// what comes out and in which order. MakePack builds the packs, mostly from the toolchain's DXVA
// structures, whose sizes have to equal those of the decoder's own. The ReadyMadeInput tests run a
// whole decoder on each engine and read back the recorded submissions, so a test that counts them
// restarts the recording first. The BufferPacks tests use BuilderRig instead, and apart from one
// refusal they look only at the order in which the pictures leave.
static_assert(sizeof(dxva::PictureParameters) == sizeof(DXVA_PictureParameters));
static_assert(sizeof(dxva::QmatrixData) == sizeof(DXVA_QmatrixData));
static_assert(sizeof(dxva::SliceInfo) == sizeof(DXVA_SliceInfo));

// An empty buffer leaves a gap among the sizes.
Bytes MakePack(const std::vector<ByteSpan>& buffers) {
  // The header is 4 bytes that stay 0 and then 32-bit sizes: (516 - 4) / 4 = 128 of them, so at
  // most 128 buffers fit. The size of buffer i lies at 4 + 4 * i, and the contents follow the
  // header in the same order, without padding.
  Bytes pack(516);
  for (size_t i = 0; i < buffers.size(); ++i) {
    const auto size = static_cast<uint32_t>(buffers[i].size());
    std::memcpy(&pack[4 + 4 * i], &size, sizeof(size));
    // Growing the pack may move its storage, which is why the address of the size above is taken
    // anew on each turn.
    pack.insert(pack.end(), buffers[i].begin(), buffers[i].end());
  }
  return pack;
}

class ReadyMadeInput : public DriverTest, public ::testing::WithParamInterface<Engine> {
 protected:
  ReadyMadeInput() { emulator::StartRecording(); }

  const MjpegFrame twoField = LoadMjpegClip("two-field")[0];
};

INSTANTIATE_TEST_SUITE_P(, ReadyMadeInput, ::testing::ValuesIn(kEngines), ::testing::PrintToStringParamName());

// Submits four packs that do not fit and then one that does. The single recorded submission at the
// end proves both that the four were kept from the driver and that they left the decoder usable.
TEST_P(ReadyMadeInput, APacksBuffersReachTheDriverOnlyWhenTheyFit) {
  constexpr int kUnused = -1;
  struct Case {
    ZEV_CODEC_ID codecId;
    // The position in this list is the slot in the pack, and the number is the type under which
    // the driver is expected to get the buffer. The same slot differs by codec: slot 1 arrives as
    // type 4 for MPEG-2 but as type 1 for its IDCT form.
    std::vector<std::pair<int, size_t>> buffers;  // type and size, as they lie in the pack
  };
  const Case cases[] = {{ZEV_CODEC_MPEG2, {{0, 44}, {4, 516}, {5, 44}, {6, 30}}},
                        {ZEV_CODEC_MPEG2_IDCT, {{0, 44}, {1, 32}, {2, 30}}},
                        {ZEV_CODEC_WMV9_IDCT, {{0, 44}, {1, 32}, {2, 30}, {3, 12}}},
                        {ZEV_CODEC_MPEG4, {{0, 256}, {6, 30}}},
                        {ZEV_CODEC_WMV3, {{0, 44}, {5, 22}, {6, 30}}},
                        {ZEV_CODEC_VC1, {{0, 44}, {5, 66}, {6, 30}}},
                        {ZEV_CODEC_H264, {{0, 1040}, {4, 224}, {5, 20}, {6, 30}}},
                        {ZEV_CODEC_H264VLDMVC, {{0, 1040}, {4, 224}, {5, 20}, {6, 30}, {1, 140}}},
                        {ZEV_CODEC_H265, {{0, 232}, {4, 1000}, {kUnused, 0}, {6, 30}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codecId);
    emulator::StartRecording();
    DecoderHarness decoder(GetParam(), c.codecId);
    // The declared defaults are AUTO and Microsoft, so both decode types are chosen by name, ahead
    // of Init.
    decoder->SetProperty(L"MVCType", L"QOR");
    decoder->SetProperty(L"MPEG4Type", L"QOR");
    ASSERT_EQ(decoder->Init(ZEV_DECODER_INPUT_BUFFER_PACKS, 64, 48), ZEV_OK);

    // Only the last byte of each tells it from the others, which leaves the fields that the decoder reads at 0.
    std::vector<Bytes> buffers;
    std::vector<std::pair<int, Bytes>> expected;
    for (const auto& [type, size] : c.buffers) {
      Bytes& buffer = buffers.emplace_back(size);
      // The empty buffer has already taken its slot, so the next one still lands in slot 3.
      // Nothing is expected at the driver for it, and back() on an empty vector would be
      // undefined.
      if (type == kUnused) continue;
      buffer.back() = static_cast<uint8_t>(0xA0 + type);
      // A picture of MPEG-2 or the VC-1 profile is intra and names no reference, since none was decoded.
      const bool namesAnchors =
          c.codecId == ZEV_CODEC_MPEG2 || c.codecId == ZEV_CODEC_WMV3 || c.codecId == ZEV_CODEC_VC1;
      if (type == 0 && namesAnchors) {
        // Four bytes cover two neighbouring 16-bit fields, the forward and the backward reference
        // index, and set both to 0xFFFF.
        std::fill_n(&buffer[offsetof(DXVA_PictureParameters, wForwardRefPictureIndex)], 4, 0xFF);
        buffer[offsetof(DXVA_PictureParameters, bPicIntra)] = 1;
      }
      // Copies the buffer in its final state; the resize of the first buffer further down does not
      // touch this copy.
      expected.emplace_back(type, buffer);
    }
    const Bytes pack = MakePack({buffers.begin(), buffers.end()});
    Bytes wrapping = pack;
    // Bytes 8 to 11 hold the size of buffer 1, which becomes 0xFFFFFFFF. A sum in 32 bits would
    // wrap: for MPEG-2, 44 + 0xFFFFFFFF gives 43, which would seem to fit.
    std::fill_n(&wrapping[8], 4, 0xFF);
    // The pack made from this has sizes that agree with its length, so it has to be refused for
    // the first buffer itself, which is far larger than the picture parameters of any case.
    buffers[0].resize(4096);

    // One byte less than the header. The next pack has a whole header but lacks the last byte that
    // its sizes promise.
    EXPECT_EQ(decoder.Submit(ByteSpan(pack).first(515)), ZEV_INVALID_ARG);
    EXPECT_EQ(decoder.Submit(ByteSpan(pack).first(pack.size() - 1)), ZEV_INVALID_ARG);
    EXPECT_EQ(decoder.Submit(wrapping), ZEV_INVALID_ARG);
    EXPECT_EQ(decoder.Submit(MakePack({buffers.begin(), buffers.end()})), ZEV_INVALID_ARG);
    ASSERT_EQ(decoder.Submit(pack), ZEV_OK);

    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(submissions.size(), 1U);
    std::vector<std::pair<int, Bytes>> submitted;
    for (const emulator::SubmittedBuffer& buffer : submissions[0].buffers)
      submitted.emplace_back(buffer.type, buffer.bytes);
    // Compares types, contents and order at once: the buffers have to arrive unchanged and in the
    // order of the pack.
    EXPECT_EQ(submitted, expected);
  }
}

TEST_P(ReadyMadeInput, TheDataSlotShowsWhatWasSubmittedAfterTheInputIsGone) {
  DecoderHarness decoder(GetParam(), ZEV_CODEC_MPEG2);
  decoder->SetProperty(L"DataSlot", L"GAX");
  ASSERT_EQ(decoder->Init(ZEV_DECODER_INPUT_BUFFER_PACKS, 64, 48), ZEV_OK);
  const DXVA_PictureParameters parameters = {.wForwardRefPictureIndex = 0xFFFF,
                                             .wBackwardRefPictureIndex = 0xFFFF,
                                             .wPicWidthInMBminus1 = 3,
                                             .bPicStructure = 3,
                                             .bPicIntra = 1};
  const DXVA_SliceInfo slice = {.wHorizontalPosition = 5};
  ASSERT_EQ(decoder.Submit(MakePack({BytesOf(parameters), Bytes(516, 1), BytesOf(slice), Bytes{7, 8, 9}})), ZEV_OK);

  const auto pBuffer = PropertyOf<ZEVBufferPtr>(decoder.Drain().at(0), L"DXVAParsedData");
  ASSERT_NE(pBuffer, nullptr);
  // These are the lengths of the first pack's parts, header included, 1101 bytes in all, so an
  // allocator may well hand out the same block. The result of this call does not matter.
  decoder.Submit(Bytes(516 + 44 + 516 + 22 + 3, 0xEE));  // would take the input's memory if that were free
  const auto& set = *static_cast<const ZEVDXVABufferSet*>(pBuffer->GetNative());
  EXPECT_EQ(set.codecId, ZEV_CODEC_MPEG2);
  // Byte 8 is the low byte of wPicWidthInMBminus1, 515 the last byte of the second buffer, and 0
  // the low byte of wHorizontalPosition. Stale memory would show 0xEE instead.
  EXPECT_THAT((std::array{set.pictureParameters[8], set.secondBuffer[515], set.thirdBuffer[0]}), ElementsAre(3, 1, 5));
  EXPECT_EQ(set.sliceControlSize, 22U);
  EXPECT_THAT(Bytes(set.bitstream, set.bitstream + set.bitstreamSize), ElementsAre(7, 8, 9));
}

TEST_P(ReadyMadeInput, MjpegFieldsPairAsPacksAndAsRecordsAndAnAbandonedOneHoldsNothingUp) {
  for (const bool packs : {false, true}) {
    SCOPED_TRACE(packs ? "packs" : "records");
    DecoderHarness decoder(GetParam(), ZEV_CODEC_MJPEG);
    const ZEV_SURFACE_FORMAT form = packs ? ZEV_DECODER_INPUT_BUFFER_PACKS : ZEV_DECODER_INPUT_PARSED_RECORDS;
    // Input of either kind has to come with a size at Init, whereas the parser below is started
    // with 0 by 0.
    EXPECT_EQ(decoder->Init(form, 0, 0), ZEV_INVALID_ARG);
    ASSERT_EQ(decoder->Init(form, 64, 48), ZEV_OK);
    EXPECT_EQ(decoder->SubmitInput(nullptr), ZEV_NEED_MORE_INPUT);
    EXPECT_EQ(decoder.Submit(Bytes(sizeof(ZEVParsedDataMJPEG) - 1, 1)), ZEV_INVALID_ARG);

    const ZEVComponentPtr pParser = MakeStreamParser(decoder.Context(), ZEV_CODEC_MJPEG);
    pParser->Init(ZEV_SURFACE_UNKNOWN, 0, 0);
    pParser->SubmitInput(MakeInput(decoder.Context(), twoField.data));
    // Tells the parser that nothing follows, so that both fields can be fetched. They are needed
    // for packs as well, whose bitstreams are cut out of these records.
    pParser->SubmitInput(nullptr);
    ZEVDataPtr fields[2];
    for (ZEVDataPtr& pField : fields) {
      pParser->QueryOutput(pField.Receive());
      if (!packs) continue;
      const auto& record = *static_cast<const ZEVParsedDataMJPEG*>(ZEVBufferPtr(pField)->GetNative());
      const bool first = &pField == fields;
      // The size is in samples here, less one: 64 wide, and 48 / 2 = 24 lines for a field. The
      // first field is the bottom one (2), the other the top one (1), and bSecondField is set on
      // the field that comes first.
      const DXVA_PictureParameters block = {.wPicWidthInMBminus1 = 63,
                                            .wPicHeightInMBminus1 = 23,
                                            .bPicStructure = static_cast<BYTE>(first ? 2 : 1),
                                            .bSecondField = first};
      // MakePack copies the field's bytes before the assignment lets go of the record through
      // which they are read.
      pField = MakeInput(decoder.Context(),
                         MakePack({BytesOf(block), {record.data + record.fieldOffset, record.fieldSize}}));
    }

    // Leaves a first field without its partner in two ways. Flush drops it, while a drain still
    // gives out one surface for it.
    for (const bool drain : {false, true}) {
      ASSERT_EQ(decoder->SubmitInput(fields[0]), ZEV_OK);
      EXPECT_EQ(decoder.Take(), nullptr);
      if (!drain) decoder->Flush();
      if (drain) {
        EXPECT_EQ(decoder.Drain().size(), 1U);
      }
      // With the first field gone, the second has nothing to join and is refused, not taken for
      // the start of a new picture.
      EXPECT_EQ(decoder->SubmitInput(fields[1]), ZEV_FAIL);

      // The same two inputs, submitted again in order, have to give exactly one frame, with
      // nothing left over from the abandoned field.
      for (const ZEVDataPtr& pField : fields) EXPECT_EQ(decoder->SubmitInput(pField), ZEV_OK);
      EXPECT_TRUE(ShowsFrame(decoder.Take(), twoField));
      EXPECT_EQ(decoder.Take(), nullptr);
    }
  }
}

TEST_P(ReadyMadeInput, ACallersMjpegRecordOfOneImageIsAFrameAndOneOfTwoIsAField) {
  DecoderHarness decoder(GetParam(), ZEV_CODEC_MJPEG);
  ASSERT_EQ(decoder->Init(ZEV_DECODER_INPUT_PARSED_RECORDS, 64, 48), ZEV_OK);
  const MjpegFrame frame = LoadMjpegClip("progressive")[0];
  const ZEVComponentPtr pParser = MakeStreamParser(decoder.Context(), ZEV_CODEC_MJPEG);
  pParser->Init(ZEV_SURFACE_UNKNOWN, 64, 48);
  pParser->SubmitInput(MakeInput(decoder.Context(), frame.data));
  ZEVDataPtr pRecord;
  pParser->QueryOutput(pRecord.Receive());
  // Not const, because the test rewrites the caller's record in place and submits the same buffer
  // again; the decoder has to go by the new contents each time.
  auto& record = *static_cast<ZEVParsedDataMJPEG*>(ZEVBufferPtr(pRecord)->GetNative());
  ASSERT_EQ(record.twoFields, 0);

  // With twoFields at 0 the record's frame type is overruled: even one that names a field or an
  // interlaced frame is decoded as a whole picture and comes out as progressive.
  for (const ZEV_FRAME_TYPE frameType :
       {ZEV_FRAME_FIELD_BOTTOM, ZEV_FRAME_FIELD_TOP, ZEV_FRAME_INTERLEAVED_TOP_FIRST}) {
    SCOPED_TRACE(frameType);
    emulator::StartRecording();
    record.frameType = frameType;
    ASSERT_EQ(decoder->SubmitInput(pRecord), ZEV_OK);
    const ZEVSurfacePtr pSurface = decoder.Take();
    ASSERT_TRUE(ShowsFrame(pSurface, frame));
    EXPECT_EQ(pSurface->GetFrameType(), ZEV_FRAME_PROGRESSIVE);
    // The first buffer holds the picture parameters, in which byte 17 is bPicStructure and byte 18
    // is bSecondField.
    const Bytes block = emulator::RecordedSubmissions().at(0).buffers.at(0).bytes;
    EXPECT_EQ(block.at(17), 3) << "a frame";
    EXPECT_EQ(block.at(18), 0) << "no first field";
  }

  emulator::StartRecording();
  // Now the record claims to be one of two fields, so its frame type has to say which. The types
  // below name none, and the empty recording shows that neither submission got as far as the
  // driver.
  record.twoFields = 1;
  for (const ZEV_FRAME_TYPE frameType : {ZEV_FRAME_PROGRESSIVE, ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST}) {
    record.frameType = frameType;
    EXPECT_EQ(decoder->SubmitInput(pRecord), ZEV_INVALID_ARG) << "a field that is none";
  }
  EXPECT_THAT(emulator::RecordedSubmissions(), ::testing::IsEmpty());
}

// The numbers of the packs in output order; a pair of fields goes by its second.
std::vector<int> OrderOf(ZEV_CODEC_ID codecId, const std::vector<Bytes>& packs) {
  BuilderRig rig({.codecId = codecId, .inputMode = dxva::InputMode::BufferPacks});
  for (const Bytes& pack : packs) EXPECT_EQ(rig.Submit(pack), ZEV_OK);
  return rig.Drain();
}

TEST(BufferPacks, Mpeg2AndVc1AreOrderedByTypeWithTheirFieldsPaired) {
  const auto pack = [](char type, BYTE structure, BYTE second) {
    const DXVA_PictureParameters parameters = {.bPicStructure = structure,
                                               .bSecondField = second,
                                               .bPicIntra = type == 'I',
                                               .bPicBackwardPrediction = type == 'B'};
    return MakePack({BytesOf(parameters)});
  };
  const std::vector<Bytes> packs = {pack('I', 3, 0), pack('I', 2, 0), pack('P', 1, 1), pack('B', 1, 0),
                                    pack('B', 2, 1), pack('B', 3, 0), pack('P', 3, 0)};
  for (const ZEV_CODEC_ID codecId : {ZEV_CODEC_MPEG2, ZEV_CODEC_MPEG2_IDCT, ZEV_CODEC_VC1, ZEV_CODEC_WMV9_IDCT}) {
    EXPECT_THAT(OrderOf(codecId, packs), ElementsAre(0, 4, 5, 2, 6)) << codecId;
  }
}

TEST(BufferPacks, AnIdctPackNeedsWholePictureParameters) {
  for (const ZEV_CODEC_ID codecId : {ZEV_CODEC_MPEG2_IDCT, ZEV_CODEC_WMV9_IDCT}) {
    BuilderRig rig({.codecId = codecId, .inputMode = dxva::InputMode::BufferPacks});
    // One byte less than the 44 of the picture parameters.
    EXPECT_EQ(rig.Submit(MakePack({Bytes(43)})), ZEV_INVALID_ARG);
  }
}

TEST(BufferPacks, Mpeg4IsOrderedByItsFirstVopThatIsNoSprite) {
  const auto pack = [](const Bytes& bitstream) { return MakePack({Bytes(256), bitstream}); };
  // The two bits after the start code 00 00 01 B6 give the type. Pack 0 ends before them and is
  // accepted all the same. In pack 1, 0x40 starts with 01, a P-VOP. In pack 2, 0xC0 starts with
  // 11, a sprite, and is passed over for 0x80, which starts with 10, a B-VOP; so 2 leaves before
  // 1.
  EXPECT_THAT(OrderOf(ZEV_CODEC_MPEG4, {pack({0, 0, 1, 0xB6}), pack({9, 0, 0, 1, 0xB6, 0x40}),
                                        pack({0, 0, 1, 0xB6, 0xC0, 0, 0, 1, 0xB6, 0x80})}),
              ElementsAre(0, 2, 1));
}

TEST(BufferPacks, H264AndH265AreOrderedByTheirCountsWithinEachSequence) {
  const auto h264 = [](int top, int bottom, bool field = false, bool isBottom = false) {
    DXVA_PicParams_H264 parameters = {};
    parameters.num_ref_frames = 8;
    parameters.RefPicFlag = 1;
    parameters.field_pic_flag = field;
    parameters.CurrPic.AssociatedFlag = isBottom;
    // A field gets a count for its own parity only. The other stays 0 in the packs below and must
    // not decide the order.
    parameters.CurrFieldOrderCnt[0] = top;
    parameters.CurrFieldOrderCnt[1] = bottom;
    return MakePack({BytesOf(parameters)});
  };
  // Packs 2 and 3 are a pair with counts 4 and 5, so it leaves as 3, between 0 and the 9000 of
  // pack 1. The last pack has the counts 0 and 0 again but leaves after 9000, because it opens a
  // new sequence.
  EXPECT_THAT(
      OrderOf(ZEV_CODEC_H264, {h264(0, 0), h264(9000, 0), h264(4, 0, true), h264(0, 5, true, true), h264(0, 0)}),
      ElementsAre(0, 3, 1, 4));

  const auto h265 = [](int count, bool idr = false) {
    DXVA_PicParams_HEVC parameters = {};
    parameters.IdrPicFlag = idr;
    parameters.CurrPicOrderCntVal = count;
    return MakePack({BytesOf(parameters)});
  };
  // The IDR picture in pack 3 opens a second sequence, so 9000 leaves before anything that
  // follows. Within that sequence the count -2 precedes the IDR picture's own 1, which puts pack 4
  // before pack 3.
  EXPECT_THAT(OrderOf(ZEV_CODEC_H265, {h265(0, true), h265(9000), h265(4), h265(1, true), h265(-2)}),
              ElementsAre(0, 2, 1, 4, 3));
}

}  // namespace
}  // namespace zev::test
