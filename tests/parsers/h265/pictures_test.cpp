// Order counts, slots and reference lists.
#include <gmock/gmock.h>

#include <set>

#include "support/h265_parser_rig.h"
#include "support/trace_capture.h"

namespace zev::test::h265 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

using Parameters = ZEVH265PictureParameters;

const Sequence kSequence;

// A list without the unused entries at its end.
std::vector<int> Used(ByteSpan list) {
  while (!list.empty() && list.back() == 0xFF) list = list.first(list.size() - 1);
  return {list.begin(), list.end()};
}

// Each entry of RefPicList with its order count.
std::vector<std::pair<int, int>> ReferencesOf(const Parameters& picture) {
  std::vector<std::pair<int, int>> references;
  for (const int entry : Used(picture.RefPicList)) {
    references.emplace_back(entry, picture.PicOrderCntValList[references.size()]);
  }
  return references;
}

// The distances of the references in list order, and of those in use.
std::pair<std::vector<int>, std::vector<int>> DistancesOf(const Parameters& picture) {
  std::vector<int> all;
  std::vector<int> used;
  for (const auto& [entry, count] : ReferencesOf(picture)) all.push_back(count - picture.CurrPicOrderCntVal);
  for (const int position : Used(picture.RefPicSetStCurrBefore)) used.push_back(all.at(position));
  for (const int position : Used(picture.RefPicSetStCurrAfter)) used.push_back(all.at(position));
  return {all, used};
}

std::vector<Reference> LastPictures(int count, int used) {
  std::vector<Reference> references;
  for (int i = 0; i < count; ++i) references.push_back({-1 - i, i < used});
  return references;
}

TEST(H265Pictures, OrderCountGoesOnFromTheLastPictureThatEveryDecoderHas) {
  const struct {
    const char* name;
    std::vector<Slice> slices;
    int lastCount;
  } kCases[] = {
      {"forwards over the wrap", {{kTrailR, 125}, {kTrailR, 250}, {kCra, 4}}, 260},
      {"half way up", {{kTrailR, 128}}, 128},
      {"half way down is up", {{kTrailR, 128}, {kTrailR, 0}}, 256},
      {"backwards", {{kRadlR, 129}}, -127},
      {"a reference picture counts", {{kTrailR, 100}, {kTrailR, 200}}, 200},
      {"a non-reference does not", {{kTrailN, 100}, {kTrailR, 200}}, -56},
      {"nor a higher sub-layer", {{.order = 100, .temporalId = 1}, {kTrailR, 200}}, -56},
      {"nor a RADL picture", {{kRadlR, 156}, {kTrailR, 100}}, 100},
      {"nor a RASL picture", {{kCra, 120}, {kRaslR, 20}, {kTrailR, 220}}, 220},
      {"BLA begins anew", {{kTrailR, 128}, {kTrailR, 0}, {kBla, 200}}, 200},
      {"IDR begins anew", {{kTrailR, 128}, {kTrailR, 0}, {kIdr}, {kTrailR, 1}}, 1},
  };
  ParserRig rig(kSequence);
  for (const auto& [name, slices, lastCount] : kCases) {
    Parameters picture = rig.Picture({kIdr});
    for (const Slice& slice : slices) picture = rig.Picture(slice);
    EXPECT_EQ(lastCount, picture.CurrPicOrderCntVal) << name;
  }
}

TEST(H265Pictures, CraPictureThatBeginsASequenceLosesItsReferencesAndItsSkippedPictures) {
  ParserRig rig(kSequence);
  const Bytes skipped = kSequence.Write({kRaslR, 199});
  rig.Picture({kTrailR, 3});  // the rest of a sequence whose start was missed
  EXPECT_EQ(200, rig.Picture({kCra, 200}).CurrPicOrderCntVal);
  EXPECT_FALSE(rig.Accepts(skipped));
  EXPECT_TRUE(rig.Accepts(kSequence.Write({kRadlR, 199, {{1}}})));

  EXPECT_THAT(ReferencesOf(rig.Picture({kCra, 4, {{-60, false}}})), ElementsAre(Pair(1, 200)));
  EXPECT_TRUE(rig.Accepts(Join({kSequence.Write({kRaslR, 3, {{-59}}}), NalUnit(kEndOfSequence)})));

  EXPECT_THAT(ReferencesOf(rig.Picture({kCra, 201, {{-1, false}}})), ElementsAre(Pair(0x7F, 200)));
  EXPECT_FALSE(rig.Accepts(skipped));
}

// A seek into an open group of pictures lands on a CRA picture whose skipped pictures refer to pictures that the
// decoder never had.
TEST(H265Pictures, AfterAFlushTheNextCraPictureBeginsASequenceAsAtTheStart) {
  ParserRig rig(kSequence);
  const Bytes skipped = kSequence.Write({kRaslR, 14, {{-2}, {2}}});
  rig.Picture({kIdr});
  rig.Picture({kTrailR, 4, {{-4}}});
  rig.Picture({kCra, 8, {{-4, false}}});
  rig.parser.Flush();

  const Parameters cra = rig.Picture({kCra, 16, {{-4, false}}});
  EXPECT_EQ(16, cra.CurrPicOrderCntVal);
  EXPECT_THAT(ReferencesOf(cra), ElementsAre(Pair(0x7F, 12)));
  EXPECT_FALSE(rig.Accepts(skipped));
  EXPECT_THAT(ReferencesOf(rig.Picture({kTrailR, 20, {{-4}}})), ElementsAre(Pair(cra.CurrPic, 16)));

  // The decoder has no picture from before a flush, so a picture that predicts from one is left out.
  rig.parser.Flush();
  EXPECT_FALSE(rig.Accepts(kSequence.Write({kTrailR, 24, {{-4}}})));
}

// After a start or a flush, until an IRAP picture begins a sequence, a picture may predict from pictures that the
// decoder never had; a driver would decode it, and every picture that predicts from it, into garbage.
TEST(H265Pictures, BeforeTheFirstIrapPictureOnlyWhatPredictsFromDecodedPicturesGoesToTheDriver) {
  constexpr auto kRaslN = static_cast<Type>(8);
  constexpr auto kTsaR = static_cast<Type>(3);
  constexpr auto kStsaN = static_cast<Type>(4);
  constexpr auto kRadlN = static_cast<Type>(6);
  const struct {
    Slice slice;
    bool isSent;
    const char* why;
  } kSteps[] = {
      {{kRaslN, 30}, false, "a RASL picture belongs to an IRAP picture that was never decoded"},
      {{kRaslR, 31, {{1, false}}}, false, "even when it predicts from nothing"},
      {{kTrailR, 34, {{-4}}}, false, "a picture before the start"},
      {{kTrailN, 33, {{-3}, {1}}}, false, "one that was left out"},
      {{.type = kTsaR, .order = 35, .references = {{-1}}, .temporalId = 1}, false, "a temporal sub-layer switch"},
      {{.type = kStsaN, .order = 36, .references = {{-2}}, .temporalId = 1}, false, "a step-wise one"},
      {{kRadlN, 37, {{-3}}}, false, "a decodable leading picture of an IRAP picture never decoded"},
      {{kTrailR, 40}, true, "a picture that predicts from nothing is whole"},
      {{kTrailR, 44, {{-4}, {-8, false}}}, true, "a reference that this picture does not use may be missing"},
      {{kTrailN, 42, {{-2}, {2}}}, true, "it predicts from decoded pictures alone"},
      {{kTrailR, 48, {{-4}, {-5}}}, false, "one reference of two is missing"},
      {{kTrailR, 52, {{-8}}}, true, "that picture took no slot, and the one before it is there"},
      {{kCra, 64, {{-12, false}}}, true, "the first IRAP picture"},
      {{kRaslR, 60, {{-8}, {4}}}, false, "a RASL picture of the IRAP picture that began the sequence"},
      {{kTrailR, 68, {{-4}, {-16, false}}}, true, "after it the stream holds what it needs"},
      {{kCra, 80, {{-12, false}}}, true, "a second CRA picture"},
      {{kRaslN, 76, {{-8}, {4}}}, true, "whose RASL pictures predict from decoded pictures"},
      {{kTrailR, 84, {{-4}, {-20}}}, true, "a missing reference after the first IRAP picture is the stream's loss"},
  };
  for (const bool afterFlush : {false, true}) {
    SCOPED_TRACE(afterFlush ? "after a flush" : "at the start");
    ParserRig rig(kSequence);
    if (afterFlush) {
      // Until the flush, the decoder holds the pictures that the steps name before their first IRAP picture.
      rig.Picture({kIdr});
      rig.Picture({kTrailR, 30, {{-30}}});
      rig.Picture({kTrailR, 34, {{-4}, {-34}}});
      rig.Picture({kTrailR, 36, {{-2}, {-6}}});
      rig.Picture({kTrailR, 43, {{-7}, {-9}, {-13}}});
      rig.parser.Flush();
    }
    for (const auto& [slice, isSent, why] : kSteps) {
      TraceCapture trace;
      EXPECT_EQ(isSent, rig.Accepts(kSequence.Write(slice))) << why;
      if (isSent) {
        EXPECT_FALSE(trace.Contains("Left out")) << why;
      } else {
        const bool isRasl = slice.type == kRaslN || slice.type == kRaslR;
        EXPECT_TRUE(trace.Contains(isRasl ? "Left out a RASL picture" : "before the first IRAP picture")) << why;
      }
    }
  }
}

TEST(H265Pictures, ReferencesNameTheirSlotsAndTheOtherSlotsAreFreed) {
  ParserRig rig(kSequence);
  EXPECT_EQ(0, rig.Picture({kIdr}).CurrPic);
  EXPECT_EQ(1, rig.Picture({kTrailR, 5, {{-5}}}).CurrPic);
  EXPECT_EQ(2, rig.Picture({kTrailR, 12, {{-7}, {-12}}}).CurrPic);
  EXPECT_EQ(3, rig.Picture({kTrailR, 7, {{-2}, {-7}, {5}}}).CurrPic);

  Parameters picture = rig.Picture({kTrailR, 8, {{-1}, {-3, false}, {-4}, {4}}});
  EXPECT_EQ(4, picture.CurrPic);
  EXPECT_THAT(ReferencesOf(picture), ElementsAre(Pair(3, 7), Pair(1, 5), Pair(0x7F, 4), Pair(2, 12)));
  EXPECT_THAT(Used(picture.RefPicSetStCurrBefore), ElementsAre(0, 2));
  EXPECT_THAT(Used(picture.RefPicSetStCurrAfter), ElementsAre(3));

  picture = rig.Picture({kTrailR, 9, {{-9}}});
  EXPECT_EQ(0, picture.CurrPic);
  EXPECT_THAT(ReferencesOf(picture), ElementsAre(Pair(0x7F, 0)));
  EXPECT_EQ(0, picture.PicOrderCntValList[1]);

  picture = rig.Picture({kIdr});
  EXPECT_EQ(1, picture.CurrPic);
  EXPECT_THAT(ReferencesOf(picture), IsEmpty());
  EXPECT_THAT(Used(picture.RefPicSetStCurrBefore), IsEmpty());
}

TEST(H265Pictures, FullestBufferStillHasASlotForEveryPicture) {
  for (const int most : {14, 15}) {
    ParserRig rig(kSequence);
    rig.Picture({kIdr});
    for (int order = 1; order < 40; ++order) {
      const int count = std::min(order, most);
      const Parameters picture = rig.Picture({kTrailR, order, LastPictures(count, 8)});
      std::set<int> slots = {picture.CurrPic};
      slots.insert(picture.RefPicList, picture.RefPicList + count);
      ASSERT_EQ(count + 1, std::ssize(slots)) << order;
      ASSERT_LE(*slots.rbegin(), most) << order;
    }
  }
}

TEST(H265Pictures, ShortTermSetsArePickedOrPredicted) {
  using Distances = std::vector<int>;
  // The second set is the first seen from 3 later: -4, -6 (left out), -1, 2 (unused), and -3 for its picture.
  ParserRig rig({{.shortTermSets = {ExplicitSet({{-1}, {-3}, {2}, {5, false}}), Code("1 1 011  1 00 1 01 1"),
                                    Code("0 010 1 1 1")}}});
  rig.Picture({kIdr});  // so that a picture whose references are missing still goes to the driver
  const struct {
    const char* bits;
    Distances all;
    Distances used;
    int sourceCount;
  } kCases[] = {
      {"1 00", {-1, -3, 2, 5}, {-1, -3, 2}, 4},
      {"1 01", {-1, -3, -4, 2}, {-1, -3, -4}, 4},
      {"1 10", {-1}, {-1}, 1},
      {"0 1 1 1 1  1 1", {-1, -2}, {-1, -2}, 1},                    // from the last set, 1 later
      {"0 1 010 0 011  1 1 1 01 1", {-1, 2, 3, 5}, {-1, 2, 3}, 4},  // from the second, 3 earlier; one is this picture
  };
  for (const auto& [bits, all, used, sourceCount] : kCases) {
    const Parameters picture = rig.Picture({.order = 20, .shortTerm = Code(bits)});
    EXPECT_EQ(std::pair(all, used), DistancesOf(picture)) << bits;
    EXPECT_EQ(sourceCount, picture.ucNumDeltaPocsOfRefRpsIdx) << bits;
  }
}

TEST(H265Pictures, LongTermReferencesMatchByTheirLowBitsOrTheirWholeCount) {
  // Order counts of four bits, so that 2, 18 and 34 look alike.
  ParserRig rig({{.orderCountBits = 4, .longTerm = {{{9, false}, {2}}}}});
  rig.Picture({kIdr});
  const int two = rig.Picture({kTrailR, 2}).CurrPic;
  rig.Picture({kTrailR, 10, {{-8}}});
  const int eighteen = rig.Picture({kTrailR, 2, {{-16}}}).CurrPic;
  const int twentyFive = rig.Picture({kTrailR, 9, {{-7}, {-23}}}).CurrPic;

  // At 33: SPS entry 1 (one bit) a cycle back; SPS entry 0 by its low bits; 2 two cycles back; 5 one cycle more.
  Parameters picture = rig.Picture(
      {.order = 1, .references = {{-1}}, .longTerm = Code("011 011  1 1 010  0 0  0010 1 1 011  0101 1 1 010")});
  EXPECT_THAT(ReferencesOf(picture),
              ElementsAre(Pair(0x7F, 32), Pair(0x80 + eighteen, 18), Pair(0x80 + twentyFive, 25), Pair(0x80 + two, 2)));
  EXPECT_EQ(-11, picture.PicOrderCntValList[4]);
  EXPECT_THAT(Used(picture.RefPicSetLtCurr), ElementsAre(1, 3, 4));

  // At 41: the picture is not its own reference, and one that was matched by its low bits is still there.
  picture = rig.Picture({.order = 9, .longTerm = Code("1 010  1001 1 0")});
  EXPECT_THAT(ReferencesOf(picture), ElementsAre(Pair(0x80 + twentyFive, 25)));
}

TEST(H265Pictures, SliceWithImpossibleValuesIsDropped) {
  const Sequence sequence{.sps = {.width = 48,
                                  .shortTermSets = {ExplicitSet(LastPictures(15, 0)), Code("0 1 1"), Code("0 1 1")},
                                  .longTerm = {{{1}, {2}, {3}}}}};
  const auto nineLongTerm = [](BitWriter& writer) {
    writer.UE(0).UE(9);
    for (int i = 0; i < 9; ++i) writer.Bits(8, i).Code("1 0");
  };
  const std::pair<const char*, Slice> kCases[] = {
      {"address", {.address = 6}},
      {"16 references", {.references = LastPictures(16, 0)}},
      {"9 in use", {.references = LastPictures(9, 9)}},
      {"16 by prediction", {.shortTerm = Code("0 1 011 1 1  01010101010101010101010101010101")}},
      {"16 with a long-term one", {.references = LastPictures(15, 0), .longTerm = Code("010 1 00 0")}},
      {"9 long-term ones in use", {.longTerm = nineLongTerm}},
      {"set index", {.shortTerm = Code("1 11")}},
      {"source index", {.shortTerm = Code("0 1 00100 1 1 1")}},
      {"long-term index", {.longTerm = Code("010 1 11 0")}},
  };
  ParserRig rig(sequence);
  rig.Picture({kIdr});  // else a picture whose references are missing would not go to the driver anyway
  for (const auto& [name, slice] : kCases) EXPECT_FALSE(rig.Accepts(sequence.Write(slice))) << name;
  EXPECT_TRUE(rig.Accepts(sequence.Write({.references = LastPictures(15, 8), .address = 5})));
}

TEST(H265Pictures, LaterSegmentsBelongToTheirPicture) {
  const Sequence sequence{.pps = {.rareTools = true}};
  const Bytes dependent = sequence.Write({.address = 5, .dependent = true});
  ParserRig rig(sequence);
  EXPECT_FALSE(rig.Accepts(dependent));
  rig.Picture({kIdr});

  const Bytes first = sequence.Write({kTrailR, 3, {{-3}}});
  Parameters picture =
      rig.Parse(Join({first, sequence.Write({.order = 3, .references = {{-3}}, .address = 2}), dependent}))
          .pictureParameters;
  EXPECT_EQ(std::tuple(1, 3, 1),
            std::tuple(picture.CurrPic, picture.CurrPicOrderCntVal, picture.ucNumDeltaPocsOfRefRpsIdx));
  EXPECT_THAT(ReferencesOf(picture), ElementsAre(Pair(0, 0)));

  // The next picture's first segment is damaged: what depends on it goes too, and the rest gets a slot of its own.
  const Bytes rest = sequence.Write({.order = 4, .references = {{-1}}, .address = 6});
  const ZEVParsedDataH265& record = rig.Parse(Join({NalUnit(kTrailR), dependent, rest}));
  EXPECT_EQ(rest.size() - 1, record.bitstreamSize);
  EXPECT_EQ(2, record.pictureParameters.CurrPic);
  EXPECT_THAT(ReferencesOf(record.pictureParameters), ElementsAre(Pair(1, 3)));
}

// A record describes one picture. Of a sample that holds two, the first stands, and the other moves nothing that a
// later picture depends on: order counts, slots, the active sets.
TEST(H265Pictures, SecondPictureInOneSampleIsLeftOutAndChangesNothing) {
  const Sequence other{.sps = {.id = 1, .bufferingMinus1 = {2}, .width = 80}, .pps = {.id = 1, .spsId = 1}};
  const Bytes idr = kSequence.Write({kIdr});
  const Bytes reserved = NalUnit(41);
  const Bytes unspecified = NalUnit(48);
  const Bytes rest = other.Write({.order = 200, .address = 4});
  const std::pair<const char*, Bytes> kOtherPictures[] = {
      {"a first segment", Join({other.Write({kTrailR, 200}), rest})},
      {"a later segment of a picture whose first is lost", rest},
  };
  for (const auto& [name, picture] : kOtherPictures) {
    SCOPED_TRACE(name);
    ParserRig rig(kSequence);
    ASSERT_FALSE(rig.Accepts(other.Sets()));
    TraceCapture trace;
    const ZEVParsedDataH265& record = rig.Parse(Join({idr, reserved, unspecified, picture}));
    const Parameters& sent = record.pictureParameters;
    EXPECT_EQ(std::tuple(1, 0, 0), std::tuple(+sent.IdrPicFlag, sent.CurrPicOrderCntVal, +sent.CurrPic));
    // The units that the driver skips go with it. Each keeps the first zero of the next one's long start code.
    EXPECT_EQ(Join({idr, reserved, unspecified, {0}}), Join({{0}, BitstreamOf(record)}));
    EXPECT_TRUE(trace.Contains("Left out a second picture"));
    EXPECT_EQ(std::pair(64, 5), std::pair(rig.parser.GetCropRect().Width(), rig.parser.GetDPBSize()));

    const Parameters next = rig.Picture({kTrailR, 1, {{-1}}});
    EXPECT_EQ(std::pair(1, 1), std::pair(next.CurrPicOrderCntVal, +next.CurrPic));
    EXPECT_THAT(ReferencesOf(next), ElementsAre(Pair(0, 0)));
  }
}

}  // namespace
}  // namespace zev::test::h265
