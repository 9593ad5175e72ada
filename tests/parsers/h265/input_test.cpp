// From extradata and samples to a record's bitstream.
#include <gmock/gmock.h>

#include "support/h265_parser_rig.h"
#include "support/trace_capture.h"

namespace zev::test::h265 {
namespace {

// These sets describe a picture of 64 by 32 in blocks of 16, so four blocks make a row.
const Sequence kSequence;
const Bytes kHead = kSequence.Write({.type = kIdr});
// Address 4 is the first block of the second row, so this slice carries on the picture that kHead
// begins.
const Bytes kTail = kSequence.Write({.type = kIdr, .address = 4});

// With a start code of three bytes.
Bytes Short(const Bytes& unit) { return {unit.begin() + 1, unit.end()}; }

// What the record is to hold for the two slices, whatever the framing of the sample that brought
// them.
const Bytes kBoth = Join({Short(kHead), Short(kTail)});

// Builds an hvcC record. After 21 bytes comes one whose low two bits give the length size less
// one, so 4 yields 0xFF and 2 yields 0xFD. Then come the number of arrays and the arrays
// themselves: one SPS, and two PPSs of which the sequence's own is the second.
Bytes HvcC(int lengthSize, const Sequence& sequence = kSequence) {
  return Join({Bytes(21, 1),
               {static_cast<uint8_t>(0xFB + lengthSize), 2, 0x80 | kSps, 0, 1},
               Prefixed(2, Write(sequence.sps)),
               {0x80 | kPps, 0, 2},
               Prefixed(2, Write(Pps{.id = 9})),
               Prefixed(2, Write(sequence.pps))});
}

TEST(H265Input, BitstreamHoldsTheUnitsThatTheDriverNeedsAndNothingOfOtherInputs) {
  Bytes otherLayer = kSequence.Write({.order = 3});
  // Byte 5 is the second of the unit's header, behind a start code of four bytes. Its bit 3 is the
  // lowest bit of the layer id, so the slice moves to layer 1.
  otherLayer[5] |= 1 << 3;
  const Bytes filler = Short(NalUnit(kFiller));
  // Units before the first slice go, while filler behind the last one stays. A long start code's
  // first zero counts as the end of the unit before it: kHead loses its own, but the one in front
  // of kTail is kept.
  const struct {
    const char* name;
    Bytes sample;
    Bytes bitstream;
  } kCases[] = {
      {"headers first", Join({NalUnit(kDelimiter), NalUnit(kVps), kSequence.Sets(), NalUnit(kPrefixSei), kBoth}),
       kBoth},
      {"SEI last", Join({kBoth, Short(NalUnit(kSuffixSei))}), kBoth},
      {"filler last", Join({kBoth, filler}), Join({kBoth, filler})},
      {"the zero of a long start code", Join({kHead, kTail}), Join({Short(kHead), kTail})},
      {"junk and short units", Join({{0x12, 0, 0x34, 0, 0, 1}, kBoth, {0, 0, 1, 2, 0, 0, 1}}), kBoth},
      {"another layer", Join({kBoth, Short(otherLayer)}), kBoth},
      {"a slice without a header last", Join({kBoth, {0, 0, 1, kIdr << 1, 1}}), kBoth},
  };
  // Only the first case brings parameter sets; the later ones rely on the rig still having them,
  // so that case must stay first.
  ParserRig rig;
  for (const auto& [name, sample, bitstream] : kCases) {
    const ZEVParsedDataH265& record = rig.Parse(sample);
    EXPECT_EQ(bitstream, BitstreamOf(record)) << name;
    EXPECT_TRUE(record.pictureParameters.IdrPicFlag) << name;
    EXPECT_FALSE(rig.Accepts(filler));
    EXPECT_FALSE(rig.Accepts(Bytes(100, 0x55)));
  }
  // Empty input is an error, unlike input that merely holds no picture.
  EXPECT_EQ(ZEV_FAIL, rig.parser.ParseAccessUnit({}, rig.output));
}

TEST(H265Input, ExtradataSaysHowSamplesAreSplit) {
  ParserRig rig;
  for (const int size : {1, 2, 4}) {
    SCOPED_TRACE(size);
    rig.parser.ReadExtraData(HvcC(size));
    const Bytes plain = Join({Prefixed(size, kHead), Prefixed(size, kTail)});
    EXPECT_EQ(kBoth, BitstreamOf(rig.Parse(plain)));
    // A length of zero is skipped. The seven zeros at the end also leave a rest too short for a
    // length: three bytes at size 4, one at size 2.
    EXPECT_EQ(kBoth, BitstreamOf(rig.Parse(Join({Bytes(size, 0), plain, Bytes(7, 0)}))));
    // With its last byte cut off, the second unit's length reaches past the end, so that unit goes
    // and the first stays.
    EXPECT_EQ(Short(kHead), BitstreamOf(rig.Parse(ByteSpan(plain).first(plain.size() - 1))));
    EXPECT_FALSE(rig.Accepts(Join({Bytes(size, 0xFF), kHead})));
  }

  // A record without arrays still gives the length size; the samples then bring their own sets.
  ParserRig inBand;
  // The low bits of 0xFF give a length size of 4, and the 0 says that no arrays follow.
  inBand.parser.ReadExtraData(Join({Bytes(21, 1), {0xFF, 0}}));
  const Bytes sets =
      Join({Prefixed(4, NalUnit(kVps)), Prefixed(4, Write(kSequence.sps)), Prefixed(4, Write(kSequence.pps))});
  EXPECT_EQ(kBoth, BitstreamOf(inBand.Parse(Join({sets, Prefixed(4, kHead), Prefixed(4, kTail)}))));

  // A slice in the extradata is no picture.
  const Sequence wider{.sps = {.width = 80}};
  // Extradata with start codes also turns the splitting of samples back to start codes, as the
  // parse of kHead below shows.
  rig.parser.ReadExtraData(Join({wider.Sets(), kHead}));
  // New sets take effect with the next slice that uses them, so the crop is still that of the last
  // picture.
  EXPECT_EQ(64, rig.parser.GetCropRect().Width());
  EXPECT_EQ(Short(kHead), BitstreamOf(rig.Parse(kHead)));
  EXPECT_EQ(80, rig.parser.GetCropRect().Width());
}

TEST(H265Input, RefusedExtradataChangesNothing) {
  ParserRig rig;
  rig.parser.ReadExtraData(HvcC(4));
  const Sequence wider{.sps = {.width = 80}};
  const Bytes whole = HvcC(2, wider);
  // Many of these cuts come after the whole SPS, yet neither that SPS nor the length size of 2 may
  // be taken over.
  for (size_t size = 0; size < whole.size(); ++size) rig.parser.ReadExtraData(ByteSpan(whole).first(size));
  // This record is complete, but a length size of 3 is refused.
  rig.parser.ReadExtraData(HvcC(3, wider));
  // This picture must come before the crop is read, since it is what puts the stored SPS to use.
  EXPECT_TRUE(rig.Accepts(Prefixed(4, kHead)));
  EXPECT_EQ(64, rig.parser.GetCropRect().Width());
}

TEST(H265Input, HeaderWithInvalidEmulationPreventionIsDropped) {
  // The zeros of two long-term references need an escape, and the byte after it is at most 3.
  const Sequence sequence{.sps = {.orderCountBits = 16, .longTerm = std::vector<Reference>()}};
  Bytes slice = sequence.Write({.order = 0xFFFF, .longTerm = Code("011 0000000000000000 00 0000000000000000 00")});
  ParserRig rig(sequence);
  EXPECT_TRUE(rig.Accepts(slice));

  // Setting 0x40 in the byte behind the escape lifts it above 3.
  const Bytes escape = {0, 0, 3};
  *std::ranges::search(slice, escape).end() |= 0x40;
  TraceCapture trace;
  EXPECT_FALSE(rig.Accepts(slice));
  // The scope of the first message shows that the unescaping refused the slice, not a later check
  // of its values.
  EXPECT_EQ("h265_parser_util_fast", trace.Lines().at(0).scope);
}

TEST(H265Input, PictureThatOverfillsTheRecordIsDropped) {
  ParserRig rig(kSequence);
  // The second slice fills what the first one's 48 bytes and two start codes of three bytes leave:
  // 7,999,946 bytes for a total of 8,000,000.
  const auto pictureOf = [](size_t size) {
    return Join({Short(kHead), Short(kSequence.Write({.type = kIdr, .address = 4, .size = size - 48 - 2 * 3}))});
  };
  EXPECT_EQ(8'000'000u, rig.Parse(pictureOf(8'000'000)).bitstreamSize);
  EXPECT_FALSE(rig.Accepts(pictureOf(8'000'001)));
  EXPECT_EQ(kBoth, BitstreamOf(rig.Parse(kBoth)));
}

TEST(H265Input, LackOfMemoryIsReportedOnlyWhenThereIsARecordToWrite) {
  class : public RecordOutput {
    void* Allocate(size_t) override { return nullptr; }
  } noMemory;
  ParserRig rig;
  // Sets alone make no record, so the failing output does not matter; the parser keeps them for
  // the two calls below.
  EXPECT_EQ(ZEV_OK, rig.parser.ParseAccessUnit(kSequence.Sets(), noMemory));
  EXPECT_EQ(ZEV_OUT_OF_MEMORY, rig.parser.ParseAccessUnit(kBoth, noMemory));
  EXPECT_EQ(kBoth, BitstreamOf(rig.Parse(kBoth)));
}

}  // namespace
}  // namespace zev::test::h265
