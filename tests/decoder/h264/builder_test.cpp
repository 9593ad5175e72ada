// The H.264 builder on hand-built streams: reference marking, display order, stereo, and records from elsewhere.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <string>

#include "decoder/dxva/buffer_pack.h"
#include "support/builder_rig.h"
#include "support/h264_parser_rig.h"
#include "support/trace_capture.h"
#include "zev/dxva_buffers.h"

namespace zev::test::h264 {
namespace {

using dxva::BufferType;
using ::testing::ElementsAre;
using Record = ZEVParsedDataH264;

constexpr Field kFrame = Field::None;
constexpr Field kTop = Field::Top;
constexpr Field kBottom = Field::Bottom;

const Sequence kPlain;

// From the stream to the buffers of its last picture.
struct Pipeline {
  explicit Pipeline(const dxva::StreamSettings& settings = {.codecId = ZEV_CODEC_H264})
      : parser(settings.codecId == ZEV_CODEC_H264VLDMVC), builder(settings) {}

  void Feed(const Bytes& sample) {
    // Each record goes to the builder as soon as it is parsed and has to be accepted; tests of
    // refusal call Submit themselves.
    parser.ForEach(sample, [&](const Record&) { EXPECT_EQ(ZEV_OK, builder.Submit(parser.output.Data())); });
  }

  // Read as the platform's header declares them.
  DXVA_PicParams_H264 Parameters() const {
    return dxva::StructureFrom<DXVA_PicParams_H264>(builder.Buffers().at(0).bytes);
  }

  std::vector<std::pair<BufferType, size_t>> Layout() const {
    std::vector<std::pair<BufferType, size_t>> layout;
    for (const auto& buffer : builder.Buffers()) layout.emplace_back(buffer.type, buffer.bytes.size());
    return layout;
  }

  ParserRig parser;
  BuilderRig builder;
};

// A word for each reference: its frame_num, or L and its long-term index, or x and the frame_num of a non-existing
// frame; then t or b if only that field is in use.
std::string References(const DXVA_PicParams_H264& parameters) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Two bits belong to each entry, the lower for the top field: with flags of 0b0111, entry 0
    // gives 3, a whole frame, and entry 1 gives 1, a top field.
    const uint32_t fields = parameters.UsedForReferenceFlags >> 2 * i & 3;
    if (fields == 0) {
      // A free entry has to read 0xFF. The loop goes on past it, so that all 16 are checked.
      EXPECT_EQ(0xFF, parameters.RefFrameList[i].bPicEntry);
      continue;
    }
    if (!text.empty()) text += ' ';
    // A non-existing frame has no surface and carries 0xFF as a whole, which reads as the flag
    // with index 0x7F. With another index the flag marks a long-term reference.
    if (parameters.RefFrameList[i].AssociatedFlag) text += parameters.RefFrameList[i].Index7Bits == 0x7F ? 'x' : 'L';
    text += std::to_string(parameters.FrameNumList[i]) + (fields == 1 ? "t" : fields == 2 ? "b" : "");
  }
  return text;
}

// A P picture, and the references that it is given.
struct Step {
  int frameNum;
  std::string references;
  // Operands follow their operation without separators: {4, 3, 3, 1, 2} is operation 4 with 3,
  // then operation 3 with 1 and 2. They act after their own picture, so they show in the
  // references of the next step.
  std::vector<int> operations;
  Field field = kFrame;
  bool reference = true;
};

// The expectations are worked out by hand from H.264 8.2.5.
void ExpectReferences(const Sps& sps, const Slice& idr, const std::vector<Step>& steps, int32_t dpbSize = 16) {
  const Sequence sequence{.sps = sps};
  Pipeline pipeline;
  pipeline.builder.SetDPBSize(dpbSize);
  pipeline.Feed(WriteAll(sequence, {idr}));
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // The order count rises by 2 a step and wraps at 16, so the eighth step is back at 0.
    pipeline.Feed(sequence.Write(
        {Type::P, step.frameNum, 2 * static_cast<int>(i + 1) % 16, 0, step.reference, step.field, step.operations}));
    EXPECT_EQ(step.references, References(pipeline.Parameters())) << "step " << i;
  }
  pipeline.Feed(sequence.Write(idr));
  EXPECT_EQ("", References(pipeline.Parameters()));
}

// The long-term frame counts against the 3 but does not slide out. That leaves room for two
// short-term frames, so frame 1 goes when frame 3 comes in.
TEST(H264References, WindowSlidesOverShortTermFramesOnly) {
  ExpectReferences({.refFrames = 3}, {.type = Type::Idr, .longTerm = true},
                   {{1, "L0"}, {2, "1 L0", {}, kFrame, false}, {2, "1 L0"}, {3, "1 2 L0"}, {4, "2 3 L0"}});
}

// Operations 1 and 3 name a picture by its distance less one. At frame 2, operation 3 with 1 and 2
// reaches 2 - (1 + 1) = 0 and gives frame 0 the long-term index 2. At frame 6, operation 4 with 2
// leaves just the indices 0 and 1, so L2 goes.
TEST(H264References, MemoryOperationsOnFrames) {
  ExpectReferences({}, {Type::Idr},
                   {{1, "0"},
                    {2, "0 1", {4, 3, 3, 1, 2}},
                    {3, "1 2 L2", {1, 0, 6, 0}},
                    {4, "1 L2 L0", {3, 2, 2}},     // frame 1 takes index 2 from frame 0
                    {5, "4 L2 L0", {2, 0, 1, 9}},  // the second one names nothing
                    {6, "4 5 L2", {6, 1, 4, 2}},
                    {7, "4 5 L1", {6, 1}},
                    {8, "4 5 L1", {5}},
                    {1, "0"}});
}

// A frame_num above the current one counts as 16 lower. At frame_num 1, operation 1 with 1 reaches
// 1 - 2 = -1, which is frame 15, and the next step no longer lists it.
TEST(H264References, PictureNumbersReachBackOverTheWrapOfFrameNum) {
  ExpectReferences({}, {Type::Idr},
                   {{14, "0", {1, 13}}, {15, "14"}, {0, "14 15"}, {1, "14 15 0", {1, 1}}, {2, "14 0 1"}});
}

// A field's number is twice that of its frame, plus one if it has the parity of the current field.
// In frame 2 the current number is 5, and operation 1 with 3 reaches 5 - 4 = 1. From the top field
// that is the top field of frame 0, from the bottom field its bottom one.
TEST(H264References, FieldsPairUpAndAreMarkedOneByOne) {
  ExpectReferences({.refFrames = 3, .framesOnly = false}, {.type = Type::Idr, .field = kTop},
                   {{0, "0t", {}, kBottom},
                    {1, "0", {}, kBottom},
                    {1, "0 1b", {}, kTop},
                    {2, "0 1", {1, 3}, kTop},  // picture number 1: the top field of frame 0
                    {2, "0b 1 2t", {1, 3, 3, 1, 0, 3, 2, 0}, kBottom},
                    {3, "2 L0", {6, 1}, kTop},
                    {3, "2 L0 L1t", {6, 1, 2, 0}, kBottom},
                    {4, "2 L0b L1", {}, kTop},
                    {5, "4t L0b L1", {}, kBottom, false},  // frame 4 has lost its bottom field
                    {5, "L0b L1"}});
}

// From 4 to 1 the numbers 5 to 15 and 0 are passed over, twelve frames, of which the window of 5
// keeps the last five. A picture that repeats the frame_num of a non-reference picture opens no
// new gap.
TEST(H264References, GapInFrameNumIsFilledOnce) {
  ExpectReferences({.refFrames = 5, .gapsAllowed = true}, {Type::Idr},
                   {{4, "0 x1 x2 x3", {}, kFrame, false},
                    {4, "0 x1 x2 x3"},
                    {1, "x12 x13 x14 x15 x0", {5}},
                    {1, "0", {}, kFrame, false},
                    {1, "0"}});
  ExpectReferences({}, {Type::Idr}, {{4, "0"}, {5, "0 4"}});
}

TEST(H264References, ListNeverOutgrowsTheBufferOrTheParameters) {
  ExpectReferences({}, {Type::Idr}, {{1, "0"}, {2, "1"}, {3, "2"}}, 1);

  // Adaptive marking that lets go of nothing.
  const Sequence sequence{.sps = {.frameNumBits = 5, .orderCountType = 2}};
  Pipeline pipeline;
  pipeline.builder.SetDPBSize(32);
  pipeline.Feed(WriteAll(sequence, {{Type::Idr}}));
  // Five bits hold numbers up to 31, so 20 does not wrap. Operation 4 with 0 finds no long-term
  // frame to drop, yet its presence switches the sliding window off. Frame 20 has 20 frames before
  // it and the parameters hold 16, so 0 to 3 are missing.
  for (int frameNum = 1; frameNum <= 20; ++frameNum)
    pipeline.Feed(sequence.Write({.frameNum = frameNum, .operations = {4, 0}}));
  EXPECT_EQ("4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19", References(pipeline.Parameters()));
}

TEST(H264References, EntriesCarrySurfacesAndOrderCounts) {
  const Sequence sequence{.sps = {.gapsAllowed = true, .framesOnly = false}, .pps = {.bottomFieldOrderPresent = true}};
  Pipeline pipeline;
  pipeline.Feed(WriteAll(sequence, {{Type::Idr}, {Type::P, 1, 6, 1, true, kFrame, {5}}, {Type::P, 1, 4, 1}}));
  pipeline.Feed(sequence.Write({Type::P, 3, 8, 0, true, kTop}));
  pipeline.Feed(sequence.Write({Type::P, 3, 9, 0, true, kBottom}));

  // A fresh table hands out its surfaces in order.
  const DXVA_PicParams_H264 parameters = pipeline.Parameters();
  std::vector<std::array<int, 3>> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back(
        {parameters.RefFrameList[i].bPicEntry, parameters.FieldOrderCntList[i][0], parameters.FieldOrderCntList[i][1]});
  }
  // Operation 5 frees surface 0 and takes 6 off its own picture's counts, 6 and 7, which leaves 0
  // and 1. The non-existing frame 2 has no surface and repeats the counts of the frame before it.
  // Entry 3 is the top field of the picture being decoded.
  EXPECT_EQ((decltype(entries){{1, 0, 1}, {2, 4, 5}, {0xFF, 4, 5}, {3, 8, 0}, {0xFF, 0, 0}}), entries);
  EXPECT_EQ(0b11'00'00, parameters.NonExistingFrameFlags);
  EXPECT_EQ(0x80 | 3, parameters.CurrPic.bPicEntry);
  EXPECT_EQ(std::tuple(0, 9, 9u), std::tuple(parameters.CurrFieldOrderCnt[0] + 0, parameters.CurrFieldOrderCnt[1] + 0,
                                             parameters.StatusReportFeedbackNumber + 0));
}

TEST(H264References, DriverThatKeepsThemIsToldSo) {
  const Sequence sequence{.sps = {.gapsAllowed = true}};
  Pipeline pipeline({.codecId = ZEV_CODEC_H264, .decoderSpecificH264 = true});
  pipeline.Feed(WriteAll(sequence, {{Type::Idr}}));
  EXPECT_EQ(0x83, pipeline.Parameters().Reserved8BitsB);
  pipeline.Feed(WriteAll(kPlain, {{Type::I, 1}}));
  EXPECT_EQ(0x80, pipeline.Parameters().Reserved8BitsB);
  EXPECT_EQ("", References(pipeline.Parameters()));
}

// Counts compare only back to the last IDR picture or operation 5: what came before leaves first,
// even with a higher count. In the first case they wrap at 65'536, and a step of more than half
// that would read as a wrap, hence 30'000 on the way to 60'000.
TEST(H264Order, PicturesLeaveInDisplayOrder) {
  const struct {
    const char* name;
    Sps sps;
    std::vector<Slice> slices;
    // In the case with fields, 1 and 4 stand for the pairs 0/1 and 3/4, and the lone field 2 for
    // itself.
    std::vector<int> expected;  // by the last slice of each
  } kCases[] = {
      {"large counts before an IDR picture",
       {.orderCountBits = 16},
       {{Type::Idr},
        {Type::P, 1, 30'000},
        {Type::P, 2, 60'000},
        {Type::B, 3, 50'000, 0, false},
        {Type::Idr},
        {Type::P, 1, 2}},
       {0, 1, 3, 2, 4, 5}},
      {"a count of 0 without an IDR picture",
       {},
       {{Type::I, 0, 12}, {Type::P, 1, 2}, {Type::B, 2, 0, 0, false}},
       {0, 2, 1}},
      {"counts begin again after operation 5",
       {},
       {{Type::Idr},
        {Type::P, 1, 6},
        {Type::P, 2, 12, 0, true, kFrame, {5}},
        {Type::P, 1, 4},
        {Type::B, 2, 2, 0, false}},
       {0, 1, 2, 4, 3}},
      {"a field whose partner is lost leaves alone",
       {.framesOnly = false},
       {{Type::Idr, 0, 0, 0, true, kTop},
        {Type::P, 0, 1, 0, true, kBottom},
        {Type::P, 1, 3, 0, true, kBottom},
        {Type::P, 2, 6, 0, true, kTop},
        {Type::P, 2, 7, 0, true, kBottom},
        {Type::B, 3, 4, 0, false, kTop},
        {Type::B, 3, 5, 0, false, kBottom}},
       {1, 2, 6, 4}},
  };
  for (const auto& [name, sps, slices, expected] : kCases) {
    Pipeline pipeline;
    pipeline.Feed(WriteAll({.sps = sps}, slices));
    EXPECT_EQ(expected, pipeline.builder.Drain()) << name;
  }
}

TEST(H264Order, PictureTimingSetsTheStructureOfFramesOnly) {
  using dxva::PictureStructure;
  // In a field picture the field itself decides, so 3 with kBottom gives BottomField and not
  // TopFirst.
  const std::tuple<int, Field, PictureStructure> kCases[] = {
      {0, kFrame, PictureStructure::Frame},           {3, kFrame, PictureStructure::TopFirst},
      {4, kFrame, PictureStructure::BottomFirst},     {5, kFrame, PictureStructure::TopBottomTop},
      {6, kFrame, PictureStructure::BottomTopBottom}, {3, kBottom, PictureStructure::BottomField}};
  // A picture timing message has a pic_struct only if the VUI announces it.
  const Sequence sequence{.sps = {.framesOnly = false, .vui = PicStructVui}};
  Pipeline pipeline;
  pipeline.parser.Start(sequence);
  for (const auto& [picStruct, field, structure] : kCases) {
    pipeline.Feed(Join({sequence.Sets(), Sei(PictureTimingMessage(picStruct)), sequence.Write({.field = field})}));
    EXPECT_EQ(structure, pipeline.builder.Target().picture.structure) << picStruct;
  }
}

const Sequence kSecondView{.sps = {.profile = 128, .level = 41, .id = 1, .mvcExtension = StereoExtension},
                           .pps = {.id = 1, .spsId = 1}};

Bytes BothViews(const std::vector<Slice>& slices) {
  Bytes all = Join({kPlain.Sets(), kSecondView.Sets()});
  // A copy, so that setting the view leaves the caller's list alone. Slice k gives the pictures 2k
  // and 2k + 1.
  for (Slice slice : slices) {
    all = Join({all, kPlain.Write(slice)});
    slice.view = 1;
    all = Join({all, kSecondView.Write(slice)});
  }
  return all;
}

TEST(H264Stereo, ViewsLeaveSideBySide) {
  Pipeline pipeline({.codecId = ZEV_CODEC_H264VLDMVC});
  pipeline.Feed(BothViews({{Type::Idr},
                           {Type::P, 1, 4},
                           {Type::B, 2, 2, 0, false},
                           {Type::P, 2, 10, 0, true, kFrame, {5}},
                           {Type::P, 1, 2},
                           {Type::Idr}}));
  // Slice 2 shows before slice 1, so 4 and 5 come before 2 and 3. Slice 4 has a lower count than
  // slice 3 but follows operation 5, so it stays behind.
  EXPECT_THAT(pipeline.builder.Drain(), ElementsAre(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 10, 11));
}

TEST(H264Stereo, MakersProfileGetsTheViewAsAFifthBuffer) {
  Pipeline pipeline({.codecId = ZEV_CODEC_H264VLDMVC});
  pipeline.Feed(BothViews({{Type::Idr}}));
  EXPECT_EQ((decltype(pipeline.Layout()){{BufferType::PictureParameters, 1040},
                                         {BufferType::QuantizationMatrix, 224},
                                         {BufferType::SliceControl, 10},
                                         {BufferType::Bitstream, 256},
                                         {BufferType::MacroblockControl, 140}}),
            pipeline.Layout());
  Bytes view(140);
  view[0] = 2;
  // Twelve bytes and four lists of 32 make up the 140. Each list begins with its count, here 1, at
  // 12, 44, 76 and 108.
  for (const size_t offset : {8, 10, 12, 44, 76, 108}) view[offset] = 1;
  EXPECT_EQ(view, pipeline.builder.Buffers().at(4).bytes);
  EXPECT_EQ(3 << 6 | 41, pipeline.Parameters().Reserved8BitsA);
  EXPECT_EQ(0x80, pipeline.Parameters().Reserved8BitsB);
}

TEST(H264Stereo, PublishedProfileGetsTheViewInItsParameters) {
  Pipeline pipeline({.codecId = ZEV_CODEC_H264VLDMVC, .publishedProfile = true});
  pipeline.Feed(BothViews({{Type::Idr}, {Type::P, 1, 2}}));
  ASSERT_EQ(4u, pipeline.builder.Buffers().size());
  const Bytes& parameters = pipeline.builder.Buffers()[0].bytes;
  // The bytes before SliceGroupMap are taken from the result itself, so the comparison tests just
  // what follows them.
  Bytes expected(parameters.begin(), parameters.begin() + 230);
  expected.resize(2411);
  // The last four offsets are the second view's counts in four tables, 528 bytes apart: 16 counts
  // of one byte, then 16 lists of 16 two-byte ids, 16 + 512.
  for (const size_t offset : {230, 233, 264, 792, 1320, 1848}) expected[offset] = 1;
  EXPECT_EQ(expected, parameters);
  EXPECT_EQ(1, pipeline.Parameters().frame_num);
}

TEST(H264Stereo, PublishedProfileFillsInAPacksParameters) {
  BuilderRig builder(
      {.codecId = ZEV_CODEC_H264VLDMVC, .inputMode = dxva::InputMode::BufferPacks, .publishedProfile = true});
  const auto pack = [](uint16_t viewId) {
    const ZEVDXVABufferPackHeader header = {.sizes = {2411, 224, 10, 16, 140}};
    const ZEVH264ViewInfo view = {.viewCount = 2, .view_id = viewId, .references = {{}, {}, {}, {3, {7, 8, 9}}}};
    const auto bytes = [](const auto& value) {
      return Bytes(dxva::BytesOf(value).begin(), dxva::BytesOf(value).end());
    };
    // The pack's own parameters are zero but for the last byte; finding 0x77 there again shows
    // that the builder adds to them and does not replace them.
    return Join({bytes(header), Bytes(2410), {0x77}, Bytes(224 + 10 + 16), bytes(view)});
  };
  ASSERT_EQ(ZEV_OK, builder.Submit(pack(1)));
  const Bytes& parameters = builder.Buffers().at(0).bytes;
  ASSERT_EQ(2411u, parameters.size());
  EXPECT_EQ(3, parameters[1848]);
  EXPECT_THAT(Bytes(&parameters[1895], &parameters[1901]), ElementsAre(7, 0, 8, 0, 0, 0));
  EXPECT_EQ(0x77, parameters.back());

  TraceCapture trace;
  EXPECT_EQ(ZEV_FAIL, builder.Submit(pack(3)));
  EXPECT_THAT(trace.Messages(), ElementsAre("Wrong View ID (3) in MVC stream"));
  // The buffers of the pack accepted before do not linger after a refusal.
  EXPECT_TRUE(builder.Buffers().empty());
}

TEST(H264Builder, ExtendedProfileToolsReachTheParameters) {
  // The slice header of such a stream carries a change cycle whose width follows from the picture
  // size and the change rate, here 5 + 1, so changeCycleBits has to agree with both.
  const Sequence sequence{
      .sps = {.profile = 88},
      .pps = {.sliceGroups = [](BitWriter& map) { map.UE(1).UE(4).Flag(false).UE(5); }, .changeCycleBits = 2}};
  Pipeline pipeline;
  pipeline.parser.Start(sequence);
  pipeline.Feed(sequence.Write({Type::SP}));
  const DXVA_PicParams_H264 sent = pipeline.Parameters();
  // Unary plus makes values of the bit-fields, which cannot bind to the references that std::tuple
  // takes.
  EXPECT_EQ(std::tuple(1, 1, 4, 5), std::tuple(+sent.sp_for_switch_flag, +sent.num_slice_groups_minus1,
                                               +sent.slice_group_map_type, +sent.slice_group_change_rate_minus1));
  EXPECT_THAT(sent.SliceGroupMap, ::testing::Each(0));
}

TEST(H264Builder, UnsoundRecordIsRefused) {
  // Some of these values do their harm in arithmetic: 0xFFFFFF80 plus a size of 128 wraps to 0 in
  // 32 bits, INT32_MAX plus 1 overflows, and nothing can be reduced modulo a MaxFrameNum of 0.
  const std::function<void(Record&)> kDamage[] = {
      [](Record& record) { record.bitstreamSize = 8'000'001; },
      [](Record& record) { record.sliceCount = 139; },
      [](Record& record) { record.sliceCount = -1; },
      [](Record& record) { record.slices[0].offset = 0xFFFFFF80; },
      [](Record& record) { record.MaxFrameNum = 0; },
      [](Record& record) { record.frame_num = -1; },
      [](Record& record) { record.sps.pic_height_in_map_units_minus1 = INT32_MAX; },
  };
  Pipeline pipeline;
  pipeline.parser.Start(kPlain);
  for (const auto& damage : kDamage) {
    // Each turn parses anew, so that one damage does not carry over to the next. The change is
    // made in parser.output, which Submit is given below.
    damage(const_cast<Record&>(pipeline.parser.Parse(WriteAll(kPlain, {{}}))));
    EXPECT_EQ(ZEV_INVALID_ARG, pipeline.builder.Submit(pipeline.parser.output.Data())) << &damage - kDamage;
  }
  pipeline.parser.Parse(kPlain.Write({}));
  const ByteSpan record = pipeline.parser.output.Data();
  EXPECT_EQ(ZEV_INVALID_ARG, pipeline.builder.Submit(record.first(record.size() - 1)));
  EXPECT_EQ(ZEV_INVALID_ARG, BuilderRig({.codecId = ZEV_CODEC_H264VLDMVC}).Submit(record)) << "it has no view";
}

}  // namespace
}  // namespace zev::test::h264
