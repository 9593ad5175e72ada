// Where a stream may start: the pictures before an IDR picture or a recovery point, and those that lead it, give no
// record.
#include <gmock/gmock.h>

#include "support/h264_parser_rig.h"
#include "support/trace_capture.h"

namespace zev::test::h264 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const Sequence kPlain;
constexpr Field kTop = Field::Top;
constexpr Field kBottom = Field::Bottom;

// H.264 D.1.8, without its NAL unit.
Bytes RecoveryPointMessage(int frameCount) {
  const Bytes payload = BitWriter().UE(frameCount).Code("0 0 00").TrailingBits().Data();
  return Join({{6, static_cast<uint8_t>(payload.size())}, payload});
}

struct Picture {
  Slice slice;
  std::optional<int> recoveryFrameCount;  // of a recovery point in front of it
};

Bytes WritePictures(const Sequence& sequence, const std::vector<Picture>& pictures) {
  Bytes sample = sequence.Sets();
  for (const auto& [slice, recoveryFrameCount] : pictures) {
    if (recoveryFrameCount) sample = Join({sample, Sei(RecoveryPointMessage(*recoveryFrameCount))});
    sample = Join({sample, sequence.Write(slice)});
  }
  return sample;
}

TEST(H264Start, PicturesBeforeTheFirstIdrPictureOrRecoveryPointAreLeftOut) {
  // Counts of 8 bits, whose lower half lies far from a wrap.
  const Sequence frames{.sps = {.orderCountBits = 8}};
  const Sequence fields{.sps = {.orderCountBits = 8, .framesOnly = false}};
  // The slices give type, frame_num, pic_order_cnt_lsb, delta_pic_order_cnt_bottom, nal_ref_idc != 0, field and
  // memory operations; the pictures that are not left out are told by their place in the input.
  const struct {
    const char* name;
    Sequence sequence;
    std::vector<Picture> pictures;
    std::vector<int32_t> admitted;
  } kCases[] = {
      {"an IDR picture",
       frames,
       {{{Type::P, 1, 2}}, {{Type::B, 2, 1, 0, false}}, {{Type::Idr}}, {{Type::P, 1, 4}}},
       {2, 3}},
      {"a recovery point at an I picture, whose leading pictures predict from before it",
       frames,
       {{{Type::P, 5, 2}},
        {{Type::I, 6, 8}, 0},
        {{Type::B, 7, 4}},
        {{Type::B, 8, 6, 0, false}},
        {{Type::P, 8, 12}},
        {{Type::B, 9, 10, 0, false}}},
       {1, 4, 5}},
      {"a recovery point that names the reference picture three frames on, counted in frame_num across its wrap",
       frames,
       {{{Type::P, 14, 2}, 3},
        {{Type::P, 15, 4}},
        {{Type::P, 0, 6}},
        {{Type::B, 1, 7, 0, false}},
        {{Type::P, 1, 10}},
        {{Type::B, 2, 12, 0, false}}},
       {4, 5}},
      {"the nearer of two recovery points",
       frames,
       {{{Type::P, 1, 2}, 9}, {{Type::P, 2, 4}, 1}, {{Type::P, 3, 6}}, {{Type::P, 4, 8}}},
       {2, 3}},
      {"no IDR picture or recovery point: an I picture, and what follows it on the screen",
       frames,
       {{{Type::P, 0, 0}}, {{Type::I, 1, 10}}, {{Type::B, 2, 6, 0, false}}, {{Type::P, 2, 14}}},
       {1, 3}},
      {"an I picture does not start a stream that awaits its recovery point",
       frames,
       {{{Type::P, 1, 2}, 2}, {{Type::I, 2, 4}}, {{Type::P, 3, 6}}, {{Type::P, 4, 8}}},
       {2, 3}},
      {"after operation 5 every count follows the start",
       frames,
       {{{Type::I, 1, 10}}, {{Type::P, 2, 12, 0, true, {}, {5}}}, {{Type::B, 1, 2, 0, false}}, {{Type::P, 1, 4}}},
       {0, 1, 2, 3}},
      {"an IDR picture after a start elsewhere, whose count begins anew",
       frames,
       {{{Type::I, 1, 10}}, {{Type::P, 2, 12}}, {{Type::Idr}}, {{Type::B, 1, 2, 0, false}}, {{Type::P, 1, 4}}},
       {0, 1, 2, 3, 4}},
      {"the second field goes with the first",
       fields,
       {{{Type::P, 0, 0, 0, true, kTop}},
        {{Type::I, 0, 1, 0, true, kBottom}},
        {{Type::I, 1, 4, 0, true, kTop}},
        {{Type::P, 1, 5, 0, true, kBottom}},
        {{Type::B, 2, 2, 0, false, kTop}},
        {{Type::B, 2, 3, 0, false, kBottom}},
        {{Type::P, 2, 8, 0, true, kBottom}},
        {{Type::P, 2, 9, 0, true, kTop}}},
       {2, 3, 6, 7}},
      {"the second field of an IDR picture",
       fields,
       {{{Type::Idr, 0, 0, 0, true, kTop}}, {{Type::P, 0, 1, 0, true, kBottom}}},
       {0, 1}},
  };
  for (const auto& [name, sequence, pictures, admitted] : kCases) {
    EXPECT_THAT(ParserRig().Collect(WritePictures(sequence, pictures), &ZEVParsedDataH264::pictureIndex),
                ElementsAreArray(admitted))
        << name;
  }
}

TEST(H264Start, TraceSaysWhyAPictureIsLeftOut) {
  ParserRig rig;
  TraceCapture trace;
  rig.SliceCounts(WritePictures(
      kPlain,
      {{{Type::P, 1, 2}}, {{Type::P, 2, 4}, 1}, {{Type::I, 3, 10}}, {{Type::B, 4, 6, 0, false}}, {{Type::P, 4, 12}}}));
  EXPECT_THAT(
      trace.Messages(),
      ElementsAre("Left out a picture that may predict from before the start of the stream: no IDR picture, recovery "
                  "point or I picture has come since",
                  "Left out the picture with frame_num 2, which comes before the recovery point",
                  "Left out a picture that precedes the stream's first picture on the screen, and so predicts from "
                  "before the start of the stream"));
  trace.Clear();
  EXPECT_THAT(rig.SliceCounts(kPlain.Write({.frameNum = 5, .order = 14})), ElementsAre(1));
  EXPECT_THAT(trace.Messages(), IsEmpty()) << "the stream goes on";

  rig.parser.Flush();
  rig.SliceCounts(WritePictures(kPlain, {{{Type::I, 0, 0}}}));
  EXPECT_THAT(trace.Messages(),
              ElementsAre("The stream starts at an I picture, since no IDR picture or recovery point came first"));
}

TEST(H264Start, FlushWaitsForTheNextStart) {
  ParserRig rig;
  rig.Start(kPlain);
  EXPECT_THAT(rig.SliceCounts(kPlain.Write({.frameNum = 1})), ElementsAre(1));
  // A recovery point that no picture followed before the flush names nothing after it.
  rig.SliceCounts(Sei(RecoveryPointMessage(1)));
  rig.parser.Flush();
  EXPECT_THAT(rig.SliceCounts(kPlain.Write({.frameNum = 2, .order = 2})), IsEmpty());
  EXPECT_THAT(rig.SliceCounts(kPlain.Write({.frameNum = 3, .order = 4})), IsEmpty());
  EXPECT_THAT(rig.Collect(WriteAll(kPlain, {{.type = Type::Idr}, {.frameNum = 1, .order = 2}}),
                          &ZEVParsedDataH264::pictureIndex),
              ElementsAre(4, 5));
}

TEST(H264Start, OtherViewGoesWithItsBaseView) {
  const Sequence second{.sps = {.profile = 128, .id = 1, .mvcExtension = StereoExtension},
                        .pps = {.id = 1, .spsId = 1}};
  Bytes sample = Join({kPlain.Sets(), second.Sets()});
  // The other view's picture of an IDR access unit need not be an IDR picture, and an I picture there starts nothing.
  const std::pair<Slice, Slice> kAccessUnits[] = {
      {{Type::P, 1, 2}, {Type::I, 1, 2}}, {{Type::Idr}, {Type::P}}, {{Type::P, 1, 4}, {Type::P, 1, 4}}};
  for (auto [base, other] : kAccessUnits) {
    other.view = 1;
    sample = Join({sample, kPlain.Write(base), second.Write(other)});
  }
  EXPECT_THAT(ParserRig(/*isMVC=*/true).Collect(sample, &ZEVParsedDataH264::pictureIndex), ElementsAre(2, 3, 4, 5));
}

}  // namespace
}  // namespace zev::test::h264
