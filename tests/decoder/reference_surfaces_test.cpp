// A surface that a later picture may name as its reference is not decoded into again, however soon its picture
// comes back from the consumer. The emulated driver refuses any submission whose reference is no longer in its
// surface, so each stream only has to decode, in display order, in every reorder mode, on both engines. And however
// many pictures the consumer keeps, none leaves before one that precedes it: the decoder asks for a surface back.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/h264_writer.h"
#include "support/mjpeg_fixtures.h"
#include "support/streams.h"
#include "support/vc1_streams.h"

namespace zev::test {
namespace {

using ::testing::ElementsAreArray;

constexpr ZEV_REORDER_MODE kReorderModes[] = {ZEV_REORDER_REGULAR, ZEV_REORDER_COMPLIANT, ZEV_REORDER_LOW_LATENCY};

// A consumer that keeps every picture that it is given, until the decoder has no surface left for an input.
constexpr size_t kAllItCan = SIZE_MAX;

// How many pictures the consumer keeps. Of the decoder's own pool of "DPBSize" + 5 (and a surface for each reference
// that the stream may keep), the decoder needs those that wait for their turn. In Compliant mode these are "DPBSize",
// so the consumer may keep five and is never refused; in LowLatency mode one, which leaves more. In Regular mode a
// picture of MPEG-2, whose "DPBSize" is 3, waits until five are ready, which leaves three. Motion JPEG keeps no
// picture waiting, which leaves five in every mode.
constexpr size_t kKeptPictures[] = {0, 1, 3, 5, 7, kAllItCan};

struct StreamCase {
  std::string name;
  ZEV_CODEC_ID codecId;
  std::function<PacketFile()> file;
  std::function<std::vector<int>()> displayOrder;  // of the packets
  int64_t poolSize = 0;                            // what the caller asks for; 0: the decoder's choice
  // Inputs that hold two pictures: the second needs a surface while the first holds one, so the consumer may keep
  // one fewer.
  bool packsTwoPictures = false;
};

size_t KeptWithoutRefusal(ZEV_REORDER_MODE mode, const StreamCase& stream) {
  const size_t kept = mode == ZEV_REORDER_REGULAR && stream.codecId != ZEV_CODEC_MJPEG ? 3 : 5;
  return stream.packsTwoPictures ? kept - 1 : kept;
}

std::vector<int> ProbedOrder(const Stream& stream) {
  std::vector<int> packets;
  for (const ProbedFrame& frame : stream.frames) packets.push_back(frame.packet);
  return packets;
}

StreamCase Encoded(const std::string& name, ZEV_CODEC_ID codecId) {
  return {name, codecId, [name] { return LoadStream(name).file; }, [name] { return ProbedOrder(LoadStream(name)); }};
}

// Each anchor comes after the pictures that precede it in display order, which were coded after it.
std::vector<int> AnchorsAfterTheirBs(const std::vector<bool>& isAnchor) {
  std::vector<int> order;
  int lastAnchor = -1;
  for (int packet = 0; packet < static_cast<int>(isAnchor.size()); ++packet) {
    if (!isAnchor[packet]) {
      order.push_back(packet);
      continue;
    }
    if (lastAnchor >= 0) order.push_back(lastAnchor);
    lastAnchor = packet;
  }
  order.push_back(lastAnchor);
  return order;
}

// I, then P and B by turns with a BI now and then: a B predicts from the last two anchors.
std::pair<PacketFile, std::vector<bool>> Wmv3WithBPictures() {
  using vc1::Wmv3Frame;
  PacketFile file = {.width = 64, .height = 32, .extradata = vc1::StructC().Write()};
  std::vector<bool> isAnchor;
  const auto add = [&](const char* header, bool anchor) {
    file.packets.push_back(Wmv3Frame(header));
    isAnchor.push_back(anchor);
  };
  add("00 01 0000000 01100", true);
  for (int i = 1; i < 40; ++i) {
    add("00 1 01100", true);
    add(i % 7 == 0 ? "00 00 1111111 0000000 01100" : "00 00 000 01100", false);
  }
  return {file, isAnchor};
}

// The same with progressive frames, interlaced frames and field pairs by turns; a field pair shares its packet.
std::pair<PacketFile, std::vector<bool>> Vc1WithBPictures() {
  PacketFile file = {.extradata = vc1::Advanced{.interlace = true}.Write()};
  std::vector<bool> isAnchor;
  const auto add = [&](const char* header, bool anchor) {
    const bool fieldPair = std::string_view(header).starts_with("11");
    file.packets.push_back(fieldPair ? Join({vc1::Frame(header), vc1::SecondField()}) : vc1::Frame(header));
    isAnchor.push_back(anchor);
  };
  add("0 110", true);
  for (int i = 1; i < 40; ++i) {
    const char* const kAnchors[] = {"0 0", "10 0", "11 011", "11 001"};
    const char* const kBs[] = {"0 10", "10 10", "11 100", "11 101", "11 110"};
    add(kAnchors[i % 4], true);
    add(i % 7 == 0 ? "0 1110" : kBs[i % 5], false);
  }
  return {file, isAnchor};
}

// An MPEG-4 stream as the writers of packed bitstreams leave it: a B-VOP that follows a P-VOP shares its packet.
std::pair<PacketFile, std::vector<int>> PackedMpeg4(const std::string& name) {
  const Stream stream = LoadStream(name);
  std::vector<char> types(stream.file.packets.size());
  for (const ProbedFrame& frame : stream.frames) types.at(frame.packet) = frame.type;

  PacketFile file = stream.file;
  file.packets.clear();
  std::vector<int> packedInto(types.size());
  for (size_t packet = 0; packet < types.size(); ++packet) {
    const Bytes& bytes = stream.file.packets[packet];
    const bool joins = types[packet] == 'B' && packet > 0 && types[packet - 1] == 'P' &&
                       packedInto[packet - 1] == static_cast<int>(file.packets.size()) - 1;
    if (joins) {
      file.packets.back().insert(file.packets.back().end(), bytes.begin(), bytes.end());
    } else {
      file.packets.push_back(bytes);
    }
    packedInto[packet] = static_cast<int>(file.packets.size()) - 1;
  }
  std::vector<int> order;
  for (const ProbedFrame& frame : stream.frames) order.push_back(packedInto[frame.packet]);
  return {file, order};
}

// The two frames of the clip by turns, each in two fields.
PacketFile TwoFieldMjpeg() {
  const std::vector<MjpegFrame> clip = LoadMjpegClip("two-field");
  PacketFile file;
  for (size_t i = 0; i < 24; ++i) file.packets.push_back(clip[i % clip.size()].data);
  return file;
}

// An IDR picture, then by turns a P picture and the two B pictures that precede it. Each packet holds a picture in
// both views, which leave one after the other.
std::pair<PacketFile, std::vector<int>> StereoWithBPictures() {
  using h264::Slice;
  using h264::Type;
  std::vector<Slice> slices = {{Type::Idr}};
  for (int frameNum = 1, anchor = 3; anchor < 30; ++frameNum, anchor += 3) {
    slices.push_back({.type = Type::P, .frameNum = frameNum, .order = 2 * anchor});
    for (int b = anchor - 2; b < anchor; ++b) {
      slices.push_back({.type = Type::B, .frameNum = frameNum + 1, .order = 2 * b, .reference = false});
    }
  }
  // The stream's own order counts give the display order.
  std::vector<int> packets(slices.size());
  std::iota(packets.begin(), packets.end(), 0);
  std::ranges::sort(packets, {}, [&](int packet) { return slices[packet].order; });
  std::vector<int> views;
  for (const int packet : packets) views.insert(views.end(), {packet, packet});
  return {h264::WriteStereo(slices, {.orderCountBits = 8}), views};
}

const StreamCase kStreams[] = {
    Encoded("h264_pyramid.h264", ZEV_CODEC_H264),
    Encoded("h264_open_gop.mp4", ZEV_CODEC_H264),
    Encoded("h264_many_references.h264", ZEV_CODEC_H264),
    Encoded("h264_references_without_pyramid.h264", ZEV_CODEC_H264),
    Encoded("h264_top_first.h264", ZEV_CODEC_H264),
    Encoded("h264_bottom_first.mp4", ZEV_CODEC_H264),
    Encoded("mpeg2_long_runs.m2v", ZEV_CODEC_MPEG2),
    Encoded("mpeg2_b.m2v", ZEV_CODEC_MPEG2),
    {"wmv3", ZEV_CODEC_WMV3, [] { return Wmv3WithBPictures().first; },
     [] { return AnchorsAfterTheirBs(Wmv3WithBPictures().second); }},
    {"wmv3 in a small pool", ZEV_CODEC_WMV3, [] { return Wmv3WithBPictures().first; },
     [] { return AnchorsAfterTheirBs(Wmv3WithBPictures().second); }, 1},
    {"vc1", ZEV_CODEC_VC1, [] { return Vc1WithBPictures().first; },
     [] { return AnchorsAfterTheirBs(Vc1WithBPictures().second); }},
    {"vc1 in a small pool", ZEV_CODEC_VC1, [] { return Vc1WithBPictures().first; },
     [] { return AnchorsAfterTheirBs(Vc1WithBPictures().second); }, 1},
    {"stereo h264", ZEV_CODEC_H264VLDMVC, [] { return StereoWithBPictures().first; },
     [] { return StereoWithBPictures().second; }},
    {"packed mpeg4", ZEV_CODEC_MPEG4, [] { return PackedMpeg4("mpeg4_groups.m4v").first; },
     [] { return PackedMpeg4("mpeg4_groups.m4v").second; }, 0, true},
    {"two-field mjpeg", ZEV_CODEC_MJPEG, TwoFieldMjpeg,
     [] {
       std::vector<int> order(TwoFieldMjpeg().packets.size());
       std::iota(order.begin(), order.end(), 0);
       return order;
     }},
};

using Setting = std::tuple<Engine, ZEV_REORDER_MODE, size_t>;

std::string CaseName(const ::testing::TestParamInfo<Setting>& info) {
  const auto& [engine, mode, kept] = info.param;
  const std::string keeps = kept == kAllItCan ? "All" : std::to_string(kept);
  return ::testing::PrintToString(engine) + "_Mode" + std::to_string(mode) + "_Keeps" + keeps;
}

class ReferenceSurfaces : public DriverTest, public ::testing::WithParamInterface<Setting> {};

INSTANTIATE_TEST_SUITE_P(All, ReferenceSurfaces,
                         ::testing::Combine(::testing::ValuesIn(kEngines), ::testing::ValuesIn(kReorderModes),
                                            ::testing::ValuesIn(kKeptPictures)),
                         CaseName);

TEST_P(ReferenceSurfaces, StayUntilNoLaterPictureNamesThem) {
  const auto [engine, mode, kept] = GetParam();
  for (const StreamCase& stream : kStreams) {
    // A pool as small as that has no surface for a consumer that keeps any.
    if (stream.poolSize != 0 && kept != 0) continue;
    SCOPED_TRACE(stream.name);
    DecoderHarness decoder(engine, stream.codecId);
    ASSERT_EQ(ZEV_OK, decoder->SetProperty(L"ReorderMode", static_cast<int64_t>(mode)));
    if (stream.poolSize != 0) {
      ASSERT_EQ(ZEV_OK, decoder->SetProperty(L"SurfacePoolSize", stream.poolSize));
    }
    const std::vector<int> packets = PacketsOf(decoder.Decode(stream.file(), {}, kept));
    std::vector<int> expected = stream.displayOrder();
    if (mode == ZEV_REORDER_LOW_LATENCY) {
      // Pictures leave as soon as they are decoded, so only that each leaves once is certain.
      std::ranges::sort(expected);
      EXPECT_THAT(std::ranges::is_permutation(packets, expected), true);
    } else {
      EXPECT_THAT(packets, ElementsAreArray(expected));
    }
    if (kept <= KeptWithoutRefusal(mode, stream)) {
      EXPECT_EQ(0u, decoder.Refusals());
    }
    for (const std::string& misuse : emulator::TakeMisuse()) ADD_FAILURE() << "misuse of the driver: " << misuse;
  }
}

}  // namespace
}  // namespace zev::test
