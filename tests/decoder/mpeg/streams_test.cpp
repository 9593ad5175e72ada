// Encoded MPEG-1, MPEG-2 and MPEG-4 streams through the DLL. The witnesses are FFmpeg's reading of them and the options
// that they were encoded with.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <utility>

#include "decoder/dxva/buffer_pack.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/files.h"
#include "support/streams.h"

namespace zev::test {
namespace {

using emulator::Submission;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using MpegStreams = DriverTest;

// A little-endian number of the driver's buffer.
template <typename T>
int64_t At(const Bytes& buffer, size_t offset) {
  return dxva::StructureFrom<T>(ByteSpan(buffer).subspan(offset));
}

// The weights `first`, `first` + 1 and so on, given row by row, in the order in which a stream carries them.
std::vector<int> Zigzag(int first) {
  std::vector<int> weights;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int step = 0; step <= diagonal; ++step) {
      const int row = diagonal % 2 != 0 ? step : diagonal - step;
      if (row < 8 && diagonal - row < 8) weights.push_back(first + 8 * row + diagonal - row);
    }
  }
  return weights;
}

// The flags, and the weights of all four matrices.
using Matrices = std::pair<Bytes, std::vector<int>>;

Matrices LuminanceMatrices(std::vector<int> intra, const std::vector<int>& nonIntra) {
  const uint8_t loaded = !intra.empty();
  intra.insert(intra.end(), nonIntra.begin(), nonIntra.end());
  intra.resize(4 * 64);
  return {{loaded, loaded, 0, 0}, intra};
}

Matrices MatricesOf(const Bytes& buffer) {
  Matrices matrices = {{buffer.begin(), buffer.begin() + 4}, {}};
  for (size_t offset = 4; offset < buffer.size(); offset += 2) matrices.second.push_back(At<uint16_t>(buffer, offset));
  return matrices;
}

// The packet from the first start code of that value on.
Bytes From(uint8_t code, const Bytes& packet) {
  return {std::ranges::search(packet, Bytes{0, 0, 1, code}).begin(), packet.end()};
}

// The last three of four buffers.
void ExpectMatricesAndOneSlice(const Submission& submission, const Matrices& matrices, const Bytes& bitstream) {
  ASSERT_EQ(4u, submission.buffers.size());
  const DXVA_SliceInfo slice = {.dwSliceBitsInBuffer = static_cast<DWORD>(8 * bitstream.size())};
  EXPECT_EQ(matrices, MatricesOf(submission.buffers[1].bytes));
  EXPECT_THAT(submission.buffers[2].bytes, ElementsAreArray(dxva::BytesOf(slice)));
  EXPECT_TRUE(bitstream == submission.buffers[3].bytes);
}

// Decodes the stream, checks its pictures, and answers what the driver got for each packet.
std::vector<Submission> Decode(DecoderHarness&& decoder, const Stream& stream) {
  emulator::StartRecording();
  const std::vector<OutputPicture> pictures = decoder.Decode(stream.file);
  ExpectProbedPictures(stream, pictures);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const ProbedFrame& frame = stream.frames.at(i);
    const ZEV_FRAME_TYPE interleaved =
        frame.topFieldFirst ? ZEV_FRAME_INTERLEAVED_TOP_FIRST : ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST;
    EXPECT_EQ(frame.interlaced ? interleaved : ZEV_FRAME_PROGRESSIVE, pictures[i].frameType);
  }
  return emulator::RecordedSubmissions();
}

// All but the two words that come from the coding extension, and the indices of the surfaces.
void ExpectMpeg2Parameters(const ProbedFrame& frame, DXVA_PictureParameters sent) {
  sent.wBitstreamFcodes = sent.wBitstreamPCEelements = 0;
  sent.wDecodedPictureIndex = sent.wForwardRefPictureIndex = sent.wBackwardRefPictureIndex = 0;
  const DXVA_PictureParameters expected = {.wPicWidthInMBminus1 = static_cast<WORD>((frame.width - 1) / 16),
                                           .wPicHeightInMBminus1 = static_cast<WORD>((frame.height - 1) / 16),
                                           .bMacroblockWidthMinus1 = 15,
                                           .bMacroblockHeightMinus1 = 15,
                                           .bBlockWidthMinus1 = 7,
                                           .bBlockHeightMinus1 = 7,
                                           .bBPPminus1 = 7,
                                           .bPicStructure = 3,
                                           .bPicIntra = frame.type == 'I',
                                           .bPicBackwardPrediction = frame.type == 'B'};
  EXPECT_THAT(dxva::BytesOf(sent), ElementsAreArray(dxva::BytesOf(expected)));
}

// In decoding order, a P picture names the surface of the last anchor before it, a B picture those of the last two, and
// an I picture none. The first anchor is also its own older one.
void ExpectAnchorsNamed(const Stream& stream, const std::vector<Submission>& submissions) {
  constexpr WORD kNone = 0xFFFF;
  std::vector<char> types(stream.frames.size());
  for (const ProbedFrame& frame : stream.frames) types.at(frame.packet) = frame.type;
  WORD older = kNone;
  WORD newer = kNone;
  for (size_t packet = 0; packet < types.size(); ++packet) {
    const auto sent = dxva::StructureFrom<DXVA_PictureParameters>(submissions.at(packet).buffers.at(0).bytes);
    std::pair<WORD, WORD> expected = {kNone, kNone};
    if (types[packet] == 'P') expected.first = newer;
    if (types[packet] == 'B') expected = {older, newer};
    EXPECT_EQ(expected, std::pair(sent.wForwardRefPictureIndex, sent.wBackwardRefPictureIndex)) << "packet " << packet;
    if (types[packet] == 'B') continue;
    older = newer == kNone ? sent.wDecodedPictureIndex : newer;
    newer = sent.wDecodedPictureIndex;
  }
}

Matrices Mpeg2MatricesOf(std::string_view name) {
  const bool custom = name.find("matrices") != name.npos;
  return custom ? LuminanceMatrices(Zigzag(8), Zigzag(108)) : LuminanceMatrices({}, {});
}

// DXVA's two words hold the extension's elements in the order and the widths of the stream.
void ExpectCodingExtension(const Stream& stream, int packet, const DXVA_PictureParameters& sent) {
  const auto unit = std::ranges::find_if(stream.units, [&](const TracedUnit& candidate) {
    return candidate.packet == packet && candidate.title == "Picture Coding Extension";
  });
  ASSERT_NE(stream.units.end(), unit);
  int64_t words = 0;
  for (const auto& [name, value] : unit->elements) {
    const int width = name.starts_with("f_code")                                    ? 4
                      : name == "intra_dc_precision" || name == "picture_structure" ? 2
                                                                                    : 1;
    words = words << width | value;
    if (name == "progressive_frame") break;
  }
  EXPECT_EQ(words << 3, int64_t{sent.wBitstreamFcodes} << 16 | sent.wBitstreamPCEelements);
}

TEST_F(MpegStreams, Mpeg2) {
  for (const std::string name : {"b.m2v", "long_runs.m2v", "top_first.m2v", "bottom_first.mkv", "matrices.m2v"}) {
    const Stream stream = LoadStream("mpeg2_" + name);
    for (const Engine engine : kEngines) {
      const std::vector<Submission> submissions = Decode(DecoderHarness(engine, ZEV_CODEC_MPEG2), stream);
      SCOPED_TRACE(name);
      ExpectAnchorsNamed(stream, submissions);
      for (const ProbedFrame& frame : stream.frames) {
        SCOPED_TRACE(name + ", packet " + std::to_string(frame.packet));
        const Submission& submission = submissions.at(frame.packet);
        const auto sent = dxva::StructureFrom<DXVA_PictureParameters>(submission.buffers.at(0).bytes);
        ExpectMpeg2Parameters(frame, sent);
        ExpectCodingExtension(stream, frame.packet, sent);
        ExpectMatricesAndOneSlice(submission, Mpeg2MatricesOf(name), From(0x01, stream.file.packets[frame.packet]));
      }
    }
  }
}

TEST_F(MpegStreams, Mpeg1OnDxva2) {
  for (const std::string name : {"b.m1v", "matrices.m1v"}) {
    const Stream stream = LoadStream("mpeg1_" + name);
    const std::vector<Submission> submissions = Decode(DecoderHarness(Engine::Dxva2, ZEV_CODEC_MPEG1), stream);
    SCOPED_TRACE(name);
    ExpectAnchorsNamed(stream, submissions);
    for (const ProbedFrame& frame : stream.frames) {
      SCOPED_TRACE(name + ", packet " + std::to_string(frame.packet));
      const Submission& submission = submissions.at(frame.packet);
      const auto sent = dxva::StructureFrom<DXVA_PictureParameters>(submission.buffers.at(0).bytes);
      EXPECT_TRUE(submission.profile == emulator::kProfileMpeg1);
      ExpectMpeg2Parameters(frame, sent);
      EXPECT_EQ(0x3408, +sent.wBitstreamPCEelements);  // a progressive frame with frame prediction
      ExpectMatricesAndOneSlice(submission, Mpeg2MatricesOf(name), stream.file.packets[frame.packet]);
    }
  }
}

// What the encoder's options mean for the headers.
struct Mpeg4Stream {
  std::string name;
  bool advanced = true;  // B-VOPs or quarter pels call for the advanced simple profile
  bool partitioned = false;
  bool quarterPel = false;
  bool interlaced = false;  // then top field first, with the alternate scan
  bool matrices = false;
};

const Mpeg4Stream kMpeg4Streams[] = {{.name = "simple.mp4", .advanced = false},
                                     {.name = "partitioned.avi", .advanced = false, .partitioned = true},
                                     {.name = "quarter_pel.mp4", .quarterPel = true},
                                     {.name = "interlaced.m4v", .interlaced = true},
                                     {.name = "matrices.mp4", .matrices = true},
                                     {.name = "long_runs.m4v"},
                                     {.name = "groups.m4v"}};

// A frame lasts one tick, so the distances are those in ffprobe's list.
void ExpectDistances(const Stream& stream, int position, bool interlaced, const Bytes& sent) {
  if (position == 0) return;
  int past = position - 1;
  int future = position;
  while (stream.frames.at(past).type == 'B') --past;
  while (stream.frames.at(future).type == 'B') ++future;
  EXPECT_EQ(future - past, At<int32_t>(sent, 21));
  if (future == position) return;
  EXPECT_EQ(position - past, At<int32_t>(sent, 13));
  EXPECT_EQ(interlaced ? 2 * (position - past) : 0, At<int32_t>(sent, 17));
  EXPECT_EQ(interlaced ? 2 * (future - past) : 0, At<int32_t>(sent, 25));
}

void ExpectPublishedParameters(const Mpeg4Stream& options, const ProbedFrame& frame, const Bytes& sent) {
  constexpr int kRoundingType = 1 << 10;  // the encoder's own choice, like the f_codes
  EXPECT_EQ(options.interlaced * 0xC004 | options.matrices << 3 | options.quarterPel << 4 | !options.partitioned << 5 |
                options.partitioned << 6 | 1 << 9,
            At<uint16_t>(sent, 29) & ~kRoundingType);
  EXPECT_EQ(frame.type, "IPBS"[sent[1] & 3]);
  EXPECT_THAT((std::array{sent[31], sent[32]}), options.advanced ? ElementsAre(0xF1, 5) : ElementsAre(0x01, 1));
  EXPECT_THAT((std::array{At<uint16_t>(sent, 11), At<uint16_t>(sent, 33), At<uint16_t>(sent, 35)}),
              ElementsAre(25, frame.width, frame.height));
  EXPECT_EQ(7, sent[2]);  // vop_quant
  EXPECT_EQ(std::pair(frame.type != 'I', frame.type == 'B'), std::pair((sent[55] & 7) != 0, sent[55] >> 3 != 0));
}

TEST_F(MpegStreams, Mpeg4WithThePublishedProfile) {
  const std::vector<int> flat(64, 16);
  for (const Mpeg4Stream& options : kMpeg4Streams) {
    const Stream stream = LoadStream("mpeg4_" + options.name);
    const std::vector<Submission> submissions = Decode(DecoderHarness(Engine::Direct3D11, ZEV_CODEC_MPEG4), stream);
    const Matrices matrices =
        options.matrices ? LuminanceMatrices(Zigzag(8), Zigzag(108)) : LuminanceMatrices(flat, flat);
    for (int position = 0; const ProbedFrame& frame : stream.frames) {
      SCOPED_TRACE(options.name + ", packet " + std::to_string(frame.packet));
      const Submission& submission = submissions.at(frame.packet);
      ASSERT_TRUE(submission.profile == emulator::kProfileMpeg4Asp);
      ExpectPublishedParameters(options, frame, submission.buffers.at(0).bytes);
      ExpectDistances(stream, position++, options.interlaced, submission.buffers[0].bytes);
      ExpectMatricesAndOneSlice(submission, matrices, From(0xB6, stream.file.packets[frame.packet]));
    }
  }
}

void ExpectMakersParameters(const Mpeg4Stream& options, const ProbedFrame& frame, const Bytes& sent) {
  EXPECT_EQ(1 << 1 | options.interlaced << 2 | options.matrices * 0x18 | options.quarterPel << 5 | 1 << 6 |
                !options.partitioned << 7 | options.partitioned << 8,
            At<uint32_t>(sent, 29));
  EXPECT_THAT(
      (std::array{At<uint8_t>(sent, 21), At<uint16_t>(sent, 23), At<uint16_t>(sent, 25), At<uint16_t>(sent, 27)}),
      ElementsAre(options.advanced ? 5 : 1, frame.width, frame.height, 25));
  std::vector<int> rest = (options.matrices ? LuminanceMatrices(Zigzag(8), Zigzag(108)) : Matrices()).second;
  rest.insert(rest.begin(), options.matrices);
  rest.resize(256 - 33);
  EXPECT_EQ(rest, std::vector<int>(sent.begin() + 33, sent.end()));
}

TEST_F(MpegStreams, Mpeg4WithTheMakersProfile) {
  emulator::RefuseProfile(emulator::kProfileMpeg4Asp);
  for (const Mpeg4Stream& options : kMpeg4Streams) {
    const Stream stream = LoadStream("mpeg4_" + options.name);
    for (const Engine engine : kEngines) {
      const std::vector<Submission> submissions = Decode(DecoderHarness(engine, ZEV_CODEC_MPEG4), stream);
      for (const ProbedFrame& frame : stream.frames) {
        SCOPED_TRACE(options.name + ", packet " + std::to_string(frame.packet));
        const Submission& submission = submissions.at(frame.packet);
        ASSERT_TRUE(submission.profile == emulator::kProfileMpeg4);
        ASSERT_EQ(2u, submission.buffers.size());
        ExpectMakersParameters(options, frame, submission.buffers[0].bytes);
        EXPECT_TRUE(From(0xB6, stream.file.packets[frame.packet]) == submission.buffers[1].bytes);
      }
    }
  }
}

// A stream that starts anywhere, or goes on there after a seek, has pictures that predict from pictures that the
// decoder never had: the P and B pictures before its first I picture, and the B pictures behind that which precede it
// on the screen, of an open GOP. They must not reach the driver, and every other picture comes out in FFmpeg's order.
struct StartRow {
  StreamRow stream;
  ZEV_CODEC_ID codecId;
};

const StartRow kStartRows[] = {
    {"mpeg2_open_gop.m2v", ZEV_CODEC_MPEG2},   {"mpeg2_open_gop.ts", ZEV_CODEC_MPEG2},
    {"mpeg2_closed_gop.ts", ZEV_CODEC_MPEG2},  {"mpeg2_interlaced_gop.ts", ZEV_CODEC_MPEG2},
    {"mpeg1_open_gop.ts", ZEV_CODEC_MPEG1},    {"mpeg4_open_gop.m4v", ZEV_CODEC_MPEG4},
    {"mpeg4_closed_gop.m4v", ZEV_CODEC_MPEG4},
};

// Where a start lands, by the packet of the stream's second I picture in decoding order.
enum class Landing { AtAKeyPacket, OnTheBPictureBefore, OnTheLastPPictureBefore, OnTheBPictureBehind };

// From the first I picture at or behind `from` on, of the packets from it on: the headers of every I picture of these
// streams come in its packet.
std::vector<int> ShownFrom(const Stream& stream, int from, bool closed) {
  const auto isIntra = [&](const ProbedFrame& frame) { return frame.type == 'I' && frame.packet >= from; };
  const auto start = std::ranges::find_if(stream.frames, isIntra);
  std::vector<int> shown;
  if (start == stream.frames.end()) return shown;
  for (auto frame = closed ? stream.frames.begin() : start; frame != stream.frames.end(); ++frame) {
    if (frame->packet >= start->packet) shown.push_back(frame->packet);
  }
  return shown;
}

int LandingPacket(const std::vector<char>& types, Landing landing) {
  const auto intra = [&](size_t after) {
    return static_cast<int>(std::find(types.begin() + static_cast<std::ptrdiff_t>(after), types.end(), 'I') -
                            types.begin());
  };
  const int key = intra(intra(0) + 1);
  int packet = key;
  switch (landing) {
    case Landing::AtAKeyPacket: break;
    case Landing::OnTheBPictureBefore: packet = key - 1; break;
    case Landing::OnTheLastPPictureBefore:
      while (types.at(static_cast<size_t>(packet)) != 'P') --packet;
      break;
    case Landing::OnTheBPictureBehind:
      while (types.at(static_cast<size_t>(packet)) != 'B') ++packet;
      break;
  }
  EXPECT_EQ(landing == Landing::AtAKeyPacket              ? 'I'
            : landing == Landing::OnTheLastPPictureBefore ? 'P'
                                                          : 'B',
            types.at(static_cast<size_t>(packet)));
  return packet;
}

TEST_F(MpegStreams, AStartAnywhereLeavesOutWhatPredictsFromBeforeIt) {
  constexpr size_t kPlayed = 3;  // packets before a seek, at most
  for (const auto& [row, codecId] : kStartRows) {
    SCOPED_TRACE(row.file);
    const Stream stream = LoadStream(row.file);
    std::vector<char> types(stream.frames.size());
    for (const ProbedFrame& frame : stream.frames) types.at(frame.packet) = frame.type;
    const bool closed = std::string_view(row.file).find("closed") != std::string_view::npos;
    const Bytes& first = stream.file.packets[0];
    const uint8_t groupCode = codecId == ZEV_CODEC_MPEG4 ? 0xB3 : 0xB8;
    const Bytes headers(first.begin(), std::ranges::search(first, Bytes{0, 0, 1, groupCode}).begin());

    for (const Landing landing : {Landing::AtAKeyPacket, Landing::OnTheBPictureBefore, Landing::OnTheLastPPictureBefore,
                                  Landing::OnTheBPictureBehind}) {
      const int from = LandingPacket(types, landing);
      SCOPED_TRACE("from packet " + std::to_string(from));
      const std::vector<int> shown = ShownFrom(stream, from, closed);
      ASSERT_FALSE(shown.empty());
      for (const bool withHeaders : {false, true}) {
        PacketFile cut = stream.file;
        cut.packets.erase(cut.packets.begin(), cut.packets.begin() + from);
        if (withHeaders) cut.packets[0].insert(cut.packets[0].begin(), headers.begin(), headers.end());
        for (const Engine engine : kEngines) {
          if (codecId == ZEV_CODEC_MPEG1 && engine != Engine::Dxva2) continue;  // no profile on Direct3D 11
          SCOPED_TRACE(::testing::PrintToString(engine) + (withHeaders ? ", with the headers" : ""));
          emulator::StartRecording();
          std::vector<int> packets = PacketsOf(DecoderHarness(engine, codecId).Decode(cut));
          EXPECT_EQ(shown.size(), emulator::RecordedSubmissions().size());
          for (int& packet : packets) packet += from;
          EXPECT_EQ(shown, packets);

          if (withHeaders) continue;
          const size_t played = std::min<size_t>(kPlayed, from);
          emulator::StartRecording();
          packets = PacketsOf(
              DecoderHarness(engine, codecId).Decode(stream.file, {.from = played, .to = static_cast<size_t>(from)}));
          const auto playedPictures = static_cast<size_t>(std::ranges::count_if(
              ShownFrom(stream, 0, true), [&](int packet) { return packet < static_cast<int>(played); }));
          EXPECT_EQ(playedPictures + shown.size(), emulator::RecordedSubmissions().size());
          std::erase_if(packets, [&](int packet) { return packet < from; });
          EXPECT_EQ(shown, packets);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zev::test
