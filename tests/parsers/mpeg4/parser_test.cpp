// From extradata and inputs to VOPs and their times.
#include "parsers/mpeg4/parser.h"

#include <gmock/gmock.h>

#include "support/heap_record_output.h"
#include "support/mpeg_writer.h"
#include "support/trace_capture.h"

namespace zev::test::mpeg4 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Bytes kVol = Vol().Write();
const Bytes kSmallVol = Vol{.size = "1 0000000100000 1 0000000010000 1"}.Write();
const Bytes kInterlacedVol = Vol{.interlaced = "1"}.Write();

Bytes NotCoded(int ticks) { return Vop('P', ticks, 0, /*coded=*/false); }

class Mpeg4Parser : public ::testing::Test {
 protected:
  // The bitstream of each record. The input is overwritten as soon as the parser has seen it.
  std::vector<Bytes> Parse(Bytes input) {
    std::vector<Bytes> vops;
    output.Reset();
    ZEV_RESULT result = parser.ParseVops(input, output);
    std::ranges::fill(input, 0xEE);
    for (; const auto* pRecord = output.Get<ZEVParsedDataMPEG4>(); result = parser.ParseNextVop(output)) {
      EXPECT_EQ(m_count++, pRecord->pictureNumber);
      vops.emplace_back(pRecord->bitstream, pRecord->bitstream + pRecord->bitstreamSize);
      distances = pRecord->distances;
      output.Reset();
      if (result != ZEV_REPEAT) break;
    }
    EXPECT_EQ(ZEV_OK, result);
    return vops;
  }

  // TRB and TRD of the input's last record, in ticks.
  std::pair<int, int> FrameDistances(std::initializer_list<Bytes> units) {
    EXPECT_THAT(Parse(Join(units)), ::testing::Not(IsEmpty()));
    return {distances.frameTRB, distances.frameTRD};
  }

  zev::mpeg4::Parser parser;
  HeapRecordOutput output;
  ZEVMPEG4Distances distances = {};

 private:
  uint32_t m_count = 0;
};

TEST_F(Mpeg4Parser, EveryDecodableVopOfAnInputIsHandedOut) {
  const Bytes i = Vop('I');
  const Bytes p = Vop('P', 2);
  const Bytes b = Vop('B', 1);
  const Bytes userData = StartCoded(0xB2, BitWriter().Bits(16, 0x5555));
  const Bytes cutShort = {0, 0, 1, 0xB6, 0x50};
  const std::tuple<const char*, Bytes, std::vector<Bytes>> kCases[] = {
      {"no layer yet", i, {}},
      {"a layer behind the first VOP", Join({p, kVol, userData, i}), {i}},
      {"nothing", {}, {}},
      {"packed", Join({p, b, b}), {p, b, b}},
      {"not coded", NotCoded(2), {}},
      {"packed with VOPs that are not coded", Join({NotCoded(1), p, NotCoded(2), b, NotCoded(3)}), {p, b}},
      {"packed with a stump", Join({p, cutShort, b, cutShort}), {p, b}},
      {"a header behind a VOP", Join({p, userData, b}), {Join({p, userData, b})}},
      {"a start code with nothing behind it", Join({p, {0, 0, 1, 0xB6}}), {Join({p, {0, 0, 1, 0xB6}})}},
      {"packed with sprites", Join({p, Vop('S'), b, Vop('S')}), {p, b}},
  };
  for (const auto& [name, input, vops] : kCases) EXPECT_EQ(vops, Parse(input)) << name;
}

// A B-VOP behind the first anchor of an open group predicts from the group before, and a P-VOP before the first I-VOP
// from a VOP before, which a stream that starts there or was flushed never had. A VOP that is not coded is no anchor,
// nor is a sprite, which the hardware never gets. Each input gives the types of its records, or '-'; an empty input
// stands for a flush.
TEST_F(Mpeg4Parser, VopsWaitForTheAnchorsThatTheyPredictFrom) {
  const Bytes i = Vop('I', 3);
  const Bytes p = Vop('P', 6);
  const Bytes b = Vop('B', 1);
  const Bytes open = Join({kVol, GroupOfVop(0, 0, 0), i});
  const Bytes closed = Join({kVol, GroupOfVop(0, 0, 0, /*closed=*/true), i});
  const std::tuple<const char*, std::vector<Bytes>, std::string> kCases[] = {
      {"an open group", {open, b, b, p, b}, "I - - P B"},
      {"no group header", {Join({kVol, i}), b, p, b}, "I - P B"},
      {"a closed group", {closed, b, p, b}, "I B P B"},
      {"packed", {Join({open, b}), Join({b, NotCoded(3)}), Join({p, b})}, "I - PB"},
      {"packed behind a closed group", {Join({closed, b}), Join({b, NotCoded(3)}), Join({p, b})}, "IB B PB"},
      {"a flush", {Join({kVol, i}), p, b, {}, b, i, b, p, b}, "I P B - - I - P B"},
      {"P-VOPs before the first I-VOP", {Join({kVol, p}), b, p, open, b, p, b}, "- - - I - P B"},
      {"a closed group without its I-VOP", {Join({kVol, GroupOfVop(0, 0, 0, true), b}), b, i, b, p, b}, "- - I - P B"},
      {"a VOP that is not coded", {open, NotCoded(4), b, p, b}, "I - - P B"},
      {"a sprite", {open, Vop('S', 4), b, p, b}, "I - - P B"},
  };
  for (const auto& [name, inputs, expected] : kCases) {
    zev::mpeg4::Parser fresh;
    std::string types;
    for (const Bytes& input : inputs) {
      if (!types.empty()) types += ' ';
      if (input.empty()) {
        fresh.Flush();
        types += '-';
        continue;
      }
      output.Reset();
      ZEV_RESULT result = fresh.ParseVops(input, output);
      const size_t before = types.size();
      for (; const auto* pRecord = output.Get<ZEVParsedDataMPEG4>(); result = fresh.ParseNextVop(output)) {
        types += "IPB"[pRecord->vop.vop_coding_type];
        output.Reset();
        if (result != ZEV_REPEAT) break;
      }
      if (types.size() == before) types += '-';
    }
    EXPECT_EQ(expected, types) << name;
  }
}

TEST_F(Mpeg4Parser, ANewInputDropsWhatWasLeftOfTheLast) {
  EXPECT_EQ(ZEV_REPEAT, parser.ParseVops(Join({kVol, Vop('I'), Vop('P')}), output));
  EXPECT_THAT(Parse(kVol), IsEmpty());
  EXPECT_EQ(ZEV_OK, parser.ParseNextVop(output));
  EXPECT_TRUE(output.Data().empty());
}

TEST_F(Mpeg4Parser, TheLatestLayerHoldsWhetherFromExtradataOrTheStream) {
  parser.SetExtraData(Join({kVol, Vop('I')}));
  EXPECT_EQ(ZEVSize{}, parser.GetSize());
  const auto sizeAfter = [&](const Bytes& headers) {
    EXPECT_THAT(Parse(Join({headers, Vop('I')})), ElementsAre(Vop('I')));
    return parser.GetSize();
  };
  EXPECT_EQ((ZEVSize{64, 48}), sizeAfter({}));
  EXPECT_EQ((ZEVSize{32, 16}), sizeAfter(kSmallVol));
  EXPECT_EQ((ZEVSize{32, 16}), sizeAfter({}));
  parser.SetExtraData(kVol);
  EXPECT_EQ((ZEVSize{64, 48}), sizeAfter({}));
}

TEST_F(Mpeg4Parser, ARefusedLayerEndsTheParseAndReplacesNothing) {
  const std::pair<Bytes, const char*> kCases[] = {
      {Vol{.timing = "1 0000000000000000 1 0"}.Write(), "Error: time_base.den==0"},
      {Vol{.sprite = "1" + std::string(56, '1') + "000100 00 0 0"}.Write(), "Error: 4 sprite_warping_points"},
      {Bytes(kVol.begin(), kVol.end() - 1), "cut short"},
  };
  Parse(kSmallVol);
  for (const auto& [vol, message] : kCases) {
    TraceCapture trace;
    EXPECT_THAT(Parse(Join({vol, Vop('I')})), IsEmpty());
    EXPECT_TRUE(trace.Contains(message)) << message;
    EXPECT_EQ((ZEVSize{32, 16}), parser.GetSize());
  }
}

TEST_F(Mpeg4Parser, AVopFillsItsRecordOrIsRefused) {
  Parse(kVol);
  Bytes vop = Vop('I');
  vop.resize(2'097'152 + 1, 0x55);
  EXPECT_EQ(ZEV_INVALID_ARG, parser.ParseVops(vop, output));
  EXPECT_TRUE(output.Data().empty());
  vop.pop_back();
  EXPECT_TRUE(Parse(Join({vop, Vop('P')})) == (std::vector{vop, Vop('P')}));
}

TEST_F(Mpeg4Parser, ACallWithoutMemoryCanBeMadeAgain) {
  struct NoMemory final : RecordOutput {
    void* Allocate(size_t) override { return nullptr; }
  } none;
  Parse(Join({kVol, Vop('I', 28)}));
  const Bytes packed = Join({Vop('P', 1, 1), Vop('B', 29)});
  EXPECT_EQ(ZEV_OUT_OF_MEMORY, parser.ParseVops(packed, none));
  EXPECT_EQ(ZEV_REPEAT, parser.ParseVops(packed, output));
  EXPECT_EQ(ZEV_OUT_OF_MEMORY, parser.ParseNextVop(none));
  EXPECT_EQ(ZEV_OK, parser.ParseNextVop(output));
  const ZEVParsedDataMPEG4& record = *output.Get<ZEVParsedDataMPEG4>();
  EXPECT_EQ(2u, record.pictureNumber);
  EXPECT_EQ((ZEVMPEG4Distances{.frameTRB = 1, .frameTRD = 3}), record.distances);
}

TEST_F(Mpeg4Parser, DistancesCrossSecondsGroupsAndSkippedVops) {
  EXPECT_EQ(std::pair(1, 3), FrameDistances({kVol, GroupOfVop(0, 0, 58), Vop('I'), Vop('P', 3), Vop('B', 1)}));
  // The stand-in that follows a packed pair repeats the time of its P-VOP.
  EXPECT_EQ(std::pair(28, 29), FrameDistances({NotCoded(3), Vop('P', 2, 1), Vop('B', 1, 1)}));
  // A sprite is a reference although it gets no record.
  EXPECT_EQ(std::pair(2, 8), FrameDistances({Vop('S', 20), Vop('P', 28), Vop('B', 22)}));
  // From 0:59 and 28 ticks into a group that begins at 1:00.
  EXPECT_EQ(std::pair(2, 3), FrameDistances({GroupOfVop(0, 1, 0), Vop('I', 1), Vop('B', 0)}));

  TraceCapture trace;
  EXPECT_EQ(std::pair(1, 2), FrameDistances({StartCoded(0xB3), Vop('I', 3), Vop('B', 2)}));
  EXPECT_THAT(trace.Messages(), ElementsAre("Warn:GOP header invalid"));

  // No VOP refers to one that is not coded (ISO/IEC 14496-2 7.6.7): the past reference of B7 and P9 is P3, not N6.
  EXPECT_EQ(std::pair(4, 6),
            FrameDistances({GroupOfVop(0, 2, 0), Vop('I'), Vop('P', 3), NotCoded(6), Vop('P', 9), Vop('B', 7)}));
}

TEST_F(Mpeg4Parser, FieldDistancesKeepTheFirstFramePeriod) {
  TraceCapture trace;
  Parse(Join({kInterlacedVol, Vop('I'), Vop('P', 9), Vop('B', 3)}));
  EXPECT_EQ((ZEVMPEG4Distances{3, 2, 9, 6}), distances);
  Parse(Join({kInterlacedVol, Vop('P', 22), Vop('B', 14)}));
  EXPECT_EQ((ZEVMPEG4Distances{5, 4, 13, 8}), distances);
  EXPECT_THAT(trace.Messages(), IsEmpty());
}

TEST_F(Mpeg4Parser, FieldDistancesSurviveAMissingReferenceAndAPeriodOfZero) {
  TraceCapture trace;
  zev::mpeg4::Parser fresh;
  // The B-VOP predicts from before the stream's start, so it gets no record; its time is still taken.
  EXPECT_EQ(ZEV_OK, fresh.ParseVops(Join({kInterlacedVol, Vop('I', 2), Vop('B', 1)}), output));
  EXPECT_TRUE(trace.Contains("WARRNING: potential error for trb/trd"));

  Parse(Join({kInterlacedVol, Vop('I', 4), Vop('P', 6), Vop('B', 4)}));
  EXPECT_EQ((ZEVMPEG4Distances{0, 0, 2, 0}), distances);
}

TEST_F(Mpeg4Parser, TimesDoNotWrapLateInTheDay) {
  const auto vop = [](const char* pType, int ticks) {
    return StartCoded(0xB6, BitWriter().Code(pType).Code("0 1").Bits(16, ticks).Code("1 1").Bits(24, 0xA5A5A5));
  };
  const Vol fine = {.timing = "1 1110101001100000 1 0", .interlaced = "1"};  // 60,000 ticks a second
  TraceCapture trace;
  Parse(Join({fine.Write(), GroupOfVop(10, 0, 0), vop("00", 0), vop("01", 6000), vop("10", 2000)}));
  EXPECT_EQ((ZEVMPEG4Distances{2000, 2, 6000, 6}), distances);
  EXPECT_THAT(trace.Messages(), IsEmpty());
}

}  // namespace
}  // namespace zev::test::mpeg4
