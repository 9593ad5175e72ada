// Where a stream may start: the pictures before an IDR picture or a recovery point, and those that lead it, give no
// record; those from a recovery point up to the picture that it names give records that are not to be shown.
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

struct Picture {
  Slice slice;
  std::optional<int> recoveryFrameCount;  // of a recovery point in front of it
};

// The pictureIndex of each record, by whether the parser says that it is to be shown.
struct Records {
  std::vector<int32_t> shown;
  std::vector<int32_t> hidden;
};

Records CollectRecords(ParserRig& rig, ByteSpan sample) {
  Records records;
  rig.ForEach(sample, [&](const ZEVParsedDataH264& record) {
    (rig.parser.IsPictureShown() ? records.shown : records.hidden).push_back(record.pictureIndex);
  });
  return records;
}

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
  // memory operations; the pictures that are shown, and those that are decoded but not shown, are told by their place
  // in the input.
  const struct {
    const char* name;
    Sequence sequence;
    std::vector<Picture> pictures;
    std::vector<int32_t> shown;
    std::vector<int32_t> hidden = {};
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
       {4, 5},
       {0, 1, 2, 3}},
      {"the nearer of two recovery points, decoded from the first",
       frames,
       {{{Type::P, 1, 2}, 9}, {{Type::P, 2, 4}, 1}, {{Type::P, 3, 6}}, {{Type::P, 4, 8}}},
       {2, 3},
       {0, 1}},
      {"no IDR picture or recovery point: an I picture, and what follows it on the screen",
       frames,
       {{{Type::P, 0, 0}}, {{Type::I, 1, 10}}, {{Type::B, 2, 6, 0, false}}, {{Type::P, 2, 14}}},
       {1, 3}},
      {"an I picture does not start a stream that awaits its recovery point",
       frames,
       {{{Type::P, 1, 2}, 2}, {{Type::I, 2, 4}}, {{Type::P, 3, 6}}, {{Type::P, 4, 8}}},
       {2, 3},
       {0, 1}},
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
      {"the second field of a recovery point's frame is not shown either",
       fields,
       {{{Type::P, 3, 0, 0, true, kTop}, 1},
        {{Type::P, 3, 1, 0, true, kBottom}},
        {{Type::P, 4, 4, 0, true, kTop}},
        {{Type::P, 4, 5, 0, true, kBottom}}},
       {2, 3},
       {0, 1}},
  };
  for (const auto& [name, sequence, pictures, shown, hidden] : kCases) {
    ParserRig rig;
    const Records records = CollectRecords(rig, WritePictures(sequence, pictures));
    EXPECT_THAT(records.shown, ElementsAreArray(shown)) << name;
    EXPECT_THAT(records.hidden, ElementsAreArray(hidden)) << name;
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
                  "Decodes the picture with frame_num 2, which comes before the picture that the recovery point "
                  "names, but does not show it",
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

  // Nor do the pictures that a recovery point hides, once a flush came between them and the picture that it names.
  rig.parser.Flush();
  EXPECT_THAT(CollectRecords(rig, WritePictures(kPlain, {{{Type::P, 2, 4}, 2}, {{Type::P, 3, 6}}})).hidden,
              ElementsAre(6, 7));
  rig.parser.Flush();
  const Records records = CollectRecords(rig, WritePictures(kPlain, {{{Type::P, 4, 8}}, {{Type::P, 5, 10}}}));
  EXPECT_THAT(records.shown, IsEmpty());
  EXPECT_THAT(records.hidden, IsEmpty());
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

  // Both views of the access units that a recovery point hides are decoded, and neither is shown.
  sample = Join({kPlain.Sets(), second.Sets()});
  for (int frameNum = 1; frameNum <= 3; ++frameNum) {
    const Slice base = {Type::P, frameNum, 2 * frameNum};
    const Slice other = {.frameNum = frameNum, .order = 2 * frameNum, .view = 1};
    if (frameNum == 1) sample = Join({sample, Sei(RecoveryPointMessage(1))});
    sample = Join({sample, kPlain.Write(base), second.Write(other)});
  }
  ParserRig rig(/*isMVC=*/true);
  const Records records = CollectRecords(rig, sample);
  EXPECT_THAT(records.hidden, ElementsAre(0, 1));
  EXPECT_THAT(records.shown, ElementsAre(2, 3, 4, 5));
}

}  // namespace
}  // namespace zev::test::h264
