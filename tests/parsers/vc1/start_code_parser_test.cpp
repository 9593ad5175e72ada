/*
 * Feeds the VC-1 parser with streams written bit by bit and compares the records that come out:
 * header values at their byte offsets, picture types, and the bytes of a frame or field with its
 * slices. Extradata is held until an input comes; the input is then cut at its start codes, and
 * its decodable pictures become records in stream order. Headers, anchors, size and frame number
 * live on from one input to the next, so the order of inputs is part of what a test checks.
 */
#include <gmock/gmock.h>

#include "support/vc1_streams.h"

namespace zev::test::vc1 {
namespace {

using ::testing::ElementsAre;

const Bytes kIntra = Frame("110");
// The 1 in 0100 closes the entry point; openEntry below has 0000. This entry point and the next
// differ in the LOOPFILTER bit alone, by which tests tell whose headers a record carries.
const Bytes kPlainEntry = EntryPoint("0100 0 0 0 00 0 0 00 0 0 0");
const Bytes kLoopFilterEntry = EntryPoint("0100 1 0 0 00 0 0 00 0 0 0");

// With every extension. Its first leaky buckets need emulation prevention; the last has the rate 0x1234.
Bytes FullSequenceHeader(int buckets) {
  BitWriter bits;
  bits.Code("11 011 01 101 10011 1").Bits(12, 959).Bits(12, 543).Code("0 1 0 1 1 0");
  bits.Code("1").Bits(14, 0x2345).Bits(14, 0x1678).Code("1 1111").Bits(8, 40).Bits(8, 33);
  bits.Code("1 0").Bits(8, 3).Bits(4, 2).Code("1").Bits(8, 1).Bits(8, 5).Bits(8, 6);
  bits.Code("1").Bits(5, buckets).Bits(4, 9).Bits(4, 10);
  // The loop leaves one bucket for the last line, so a count of 31, the most that five bits can
  // hold, puts 0x1234 at index 30.
  for (int i = 1; i < buckets; ++i) bits.Bits(32, 0);
  return Unit(0x0F, bits.Bits(16, 0x1234).Bits(16, 0x5678));
}

// SMPTE 421M Annex L
Bytes MainProfileHeader(uint32_t width, uint32_t height, uint32_t frameSize) {
  BitWriter bits;
  for (const uint8_t byte : StructC{.maxBFrames = 5}.Write()) bits.Bits(8, byte);
  // Height comes before width. The words are little-endian while the writer puts the high byte
  // first, hence the swap.
  for (const uint32_t word : {height, width, 12U, 0U, 0U, 25U, frameSize | 1U << 31, 0U}) {
    bits.Bits(32, __builtin_bswap32(word));
  }
  return Unit(0x0F, bits);
}

TEST(Vc1Parser, KeepsEveryFieldOfTheSequenceHeaderAndTheEntryPoint) {
  BitWriter entry;
  entry.Code("1 0 1 0 1 0 1 10 0 1 01");
  // The entry point has one byte for each leaky bucket of the sequence header, so both must agree
  // on 31. The last, 77, is read back at offset 217.
  for (int i = 0; i < 31; ++i) entry.Bits(8, i < 30 ? 0 : 77);
  entry.Code("1").Bits(12, 1023).Bits(12, 135).Code("1 1 101 1 011");

  Vc1Rig rig;
  const Bytes intra = Frame("0 110");  // a progressive frame of the interlaced sequence
  const Record& record = rig.Parse(Join({FullSequenceHeader(31), Unit(0x0E, entry), intra}));
  // Values of 16 bits have the low byte first, so 0x2345 reads as 0x45, 0x23. The width is 2048,
  // 0x0800, from the entry point's (1023 + 1) * 2, which is more than the sequence header's (959 +
  // 1) * 2 = 1920; the height stays at 1088, as the entry point has just 272.
  EXPECT_THAT(rig.RecordBytes(8, 40),
              ElementsAre(2, 0, 3, 1, 5, 19, 1, 0, 0x00, 0x08, 0x40, 0x04, 0, 1, 0, 1, 1, 0, 1, 0, 0x45, 0x23, 0x78,
                          0x16, 1, 15, 40, 33, 1, 0, 3, 2, 1, 1, 5, 6, 1, 31, 9, 10));
  EXPECT_EQ(0x1234, record.sequence.advanced.HRD_RATE[30]);
  EXPECT_EQ(0x5678, record.sequence.advanced.HRD_BUFFER[30]);
  EXPECT_THAT(rig.RecordBytes(176, 11), ElementsAre(1, 0, 1, 0, 1, 0, 1, 2, 0, 1, 1));
  EXPECT_THAT(rig.RecordBytes(217, 12), ElementsAre(77, 0, 1, 0x00, 0x08, 0x10, 0x01, 1, 1, 5, 1, 3));
  EXPECT_EQ((ZEVSize{2048, 1088}), rig.parser.GetSize());

  // A smaller sequence without leaky buckets, and with its frame rate as an exponent.
  BitWriter plain;
  plain.Code("10 000 01 000 00000 0").Bits(12, 31).Bits(12, 15).Code("0 0 0 0 1 0");
  plain.Code("1").Bits(28, 0x1111111).Code("1 0001 1 1").Bits(16, 959).Code("0 0");
  rig.Parse(Join({Unit(0x0F, plain), EntryPoint("0 1 0 1 0 1 0 01 1 0 10 0 0 1 110"), kIntra}));
  // An aspect ratio of 1 comes without sizes, so the 40 and 33 of the header before are still
  // there.
  EXPECT_THAT(rig.RecordBytes(32, 9), ElementsAre(1, 1, 40, 33, 1, 1, 120, 0, 0));
  EXPECT_THAT(rig.RecordBytes(176, 11), ElementsAre(0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 2));
  EXPECT_THAT(rig.RecordBytes(219, 10), ElementsAre(0, 64, 0, 32, 0, 1, 0, 0, 1, 6));
  // The sequence of 64 by 32 does not shrink the size reached before.
  EXPECT_EQ((ZEVSize{2048, 1088}), rig.parser.GetSize());
}

TEST(Vc1Parser, ReadsAPictureHeaderAsItsSequenceSays) {
  const Advanced interlaced = {.interlace = true};
  // In an interlaced sequence FCM comes first: 0 is a progressive frame, 10 an interlaced one and
  // 11 a pair of fields, whose three type bits name both types. Pulldown adds RPTFRM to
  // progressive or psf sequences, and TFF and RFF to others. Without it a field pair has a TFF of
  // 1, and the 0 1 behind 11 010 is not read as flags.
  const struct {
    Advanced sequence;
    const char* pHeader;
    std::array<int, 6> expected;  // both types, FCM, TFF, RFF, RPTFRM
  } cases[] = {
      {{}, "0", {kP, kP, 0, 0, 0, 0}},
      {{}, "10", {kB, kB, 0, 0, 0, 0}},
      {{}, "1110", {kBI, kBI, 0, 0, 0, 0}},
      {{}, "1111", {kSkipped, kSkipped, 0, 0, 0, 0}},
      {{.pulldown = true, .frameCounter = true}, "110 11111111 10", {kI, kI, 0, 0, 0, 2}},
      {{.pulldown = true, .interlace = true, .psf = true}, "0 10 11", {kB, kB, 0, 0, 0, 3}},
      {{.pulldown = true, .interlace = true}, "10 110 0 1", {kI, kI, 1, 0, 1, 0}},
      {{.pulldown = true, .interlace = true}, "11 001 1 0", {kI, kP, 2, 1, 0, 0}},
      {interlaced, "11 010 0 1", {kP, kI, 2, 1, 0, 0}},
      {interlaced, "11 110", {kBI, kB, 2, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    Vc1Rig rig(c.sequence.Write());
    // The anchor of the P pictures, and of the B pictures of a closed entry point, which predict from it alone.
    rig.Parse(Join({kPlainEntry, Frame(c.sequence.interlace ? "0 110" : "110")}));
    const ZEVVC1Picture& picture = rig.Parse(Frame(c.pHeader)).picture;
    const std::array<int, 6> read = {picture.types[0], picture.types[1], picture.FCM,
                                     picture.TFF,      picture.RFF,      picture.RPTFRM};
    EXPECT_EQ(c.expected, read) << c.pHeader;
  }
}

TEST(Vc1Parser, CutsAnInputIntoFramesAndFieldsWithTheirSlices) {
  // A frame without a start code. The 0, 0, 3, 1 inside is an escaped run and must not be taken
  // for one.
  const Bytes bare = {0xC0, 0, 0, 3, 1, 0xFF};
  const Bytes frame = Join({StartCode(0x0D), bare});
  const Bytes field = SecondField();
  const Bytes slice = Join({StartCode(0x0B), {7}});
  const Bytes userData = Join({StartCode(0x1D), {0xFF, 0xFF, 0x80}});
  using Pictures = std::vector<std::pair<uint32_t, Bytes>>;  // field index and bitstream
  // A slice belongs to the frame or field before it, even across user data, but is dropped behind
  // the end of the sequence, 0x0A, and behind an entry point. A second field without its frame in
  // the same input gives nothing, and a start code cut off at the end is not part of the frame.
  const std::pair<Bytes, Pictures> cases[] = {
      {bare, {{0, frame}}},
      {Join({bare, field}), {{0, frame}, {1, field}}},
      {Join({{0}, frame}), {{0, frame}}},
      {Join({userData, frame, userData, slice, StartCode(0xFF), slice}), {{0, Join({frame, slice, slice})}}},
      {Join({frame, slice, field, slice, frame}), {{0, Join({frame, slice})}, {1, Join({field, slice})}, {0, frame}}},
      {Join({frame, StartCode(0x0A), slice, frame, kPlainEntry, slice}), {{0, frame}, {0, frame}}},
      {Join({frame, {0, 0, 1}}), {{0, frame}}},
      {Join({field, slice}), {}},
      {Advanced().Write(), {}},
  };
  Vc1Rig rig;
  // One rig serves all the cases, so the numbers run on through the inputs, and a second field
  // takes a number of its own.
  uint32_t number = 0;
  for (auto [input, expected] : cases) {
    for (auto& picture : expected) picture.second = Padded(picture.second);
    Pictures pictures;
    rig.ForEach(input, [&](const Record& record) {
      pictures.emplace_back(record.picture.fieldIndex, BitstreamOf(record));
      EXPECT_EQ(number++, record.frameNumber);
    });
    EXPECT_EQ(expected, pictures) << testing::PrintToString(input);
  }
}

// A B picture behind the first anchor of an open entry point predicts from the pictures before it, and a P picture
// before the first I picture from a picture before, which a stream that starts there or was flushed never had. A BI
// picture is no anchor. Each input gives the types of its records, or '-'; an empty input stands for a flush.
TEST(Vc1Parser, PicturesWaitForTheAnchorsThatTheyPredictFrom) {
  const Bytes openEntry = EntryPoint("0000 0 0 0 00 0 0 00 0 0 0");
  // Progressive frames of an interlaced sequence, and a frame of two B fields.
  const Bytes i = Frame("0 110");
  const Bytes p = Frame("0 0");
  const Bytes b = Frame("0 10");
  const Bytes bi = Frame("0 1110");
  const Bytes skipped = Frame("0 1111");
  const Bytes fields = Join({Frame("11 100"), SecondField()});
  const std::tuple<const char*, std::vector<Bytes>, std::string> kCases[] = {
      {"an open entry point", {Join({openEntry, i}), b, b, p, b}, "I - - P B"},
      {"a closed one", {Join({kPlainEntry, i}), b, p}, "I B P"},
      {"a second entry point", {Join({kPlainEntry, i, p}), Join({openEntry, i, b})}, "IP IB"},
      {"B and BI pictures", {Join({openEntry, i, b, bi}), skipped, b}, "IX S B"},
      {"fields", {Join({openEntry, i}), fields, p, fields}, "I - P BB"},
      {"a flush", {Join({openEntry, i, p}), b, {}, i, b, p, b}, "IP B - I - P B"},
      {"a BI picture after the first I", {Join({openEntry, i}), bi, b, p, b}, "I X - P B"},
      {"fields of a BI and a B picture", {Join({openEntry, i}), Join({Frame("11 110"), SecondField()}), p}, "I - P"},
      {"P pictures before the first I", {Join({openEntry, p}), b, skipped, Join({openEntry, i}), b, p}, "- - - I - P"},
      {"a P field before the first I", {Join({openEntry, Frame("11 010"), SecondField()}), b, i, p, b}, "- - I P B"},
      {"a closed entry point without its I picture", {Join({kPlainEntry, b}), b, i, b, p}, "- - I - P"},
      {"a flush before a P picture", {Join({openEntry, i, p}), {}, p, fields, i, p}, "IP - - - I P"},
      {"a flush behind a closed entry point", {Join({kPlainEntry, i, p}), {}, i, b, p, b}, "IP - I - P B"},
  };
  for (const auto& [name, inputs, expected] : kCases) {
    Vc1Rig rig(Advanced{.interlace = true}.Write());
    std::string types;
    for (const Bytes& input : inputs) {
      if (!types.empty()) types += ' ';
      if (input.empty()) {
        rig.parser.Flush();
        types += '-';
        continue;
      }
      const size_t before = types.size();
      rig.ForEach(input,
                  [&](const Record& record) { types += "IPBXS"[record.picture.types[record.picture.fieldIndex]]; });
      if (types.size() == before) types += '-';
    }
    EXPECT_EQ(expected, types) << name;
  }
}

// An entry point of the extradata is that of the stream's first picture, which need not be where the stream begins: as
// after a cut, the B pictures behind the first I picture wait for a second anchor.
TEST(Vc1Parser, AClosedEntryPointOfTheExtradataHoldsForNoPicture) {
  Vc1Rig rig(Join({Advanced().Write(), kPlainEntry}));
  std::string types;
  for (const Bytes& input : {kIntra, Frame("10"), Frame("0"), Frame("10")}) {
    const size_t before = types.size();
    rig.ForEach(input, [&](const Record& record) { types += "IPBXS"[record.picture.types[0]]; });
    if (types.size() == before) types += '-';
  }
  EXPECT_EQ("I-PB", types);
}

TEST(Vc1Parser, EachPictureHasTheHeadersThatCameBeforeIt) {
  Vc1Rig rig;
  // Expected are 0, as an entry point without a sequence is dropped; 1 and 0, each from the entry
  // point just before; 0 again, because the one behind the end of the sequence is ignored; and 1,
  // since that end does not carry over to the next input.
  std::vector<int> filters;
  const auto note = [&](const Record& record) { filters.push_back(record.sequence.entryPoint.LOOPFILTER); };
  rig.ForEach(Join({kLoopFilterEntry, Advanced().Write(), kIntra}), note);  // before any sequence header
  rig.ForEach(Join({kLoopFilterEntry, kIntra, kPlainEntry, kIntra}), note);
  rig.ForEach(Join({StartCode(0x0A), kLoopFilterEntry, kIntra, StartCode(0x0A)}), note);  // outside a sequence
  rig.ForEach(Join({kLoopFilterEntry, kIntra}), note);                                    // played again
  EXPECT_THAT(filters, ElementsAre(0, 1, 0, 0, 1));
}

TEST(Vc1Parser, TheLastExtradataIsReadOnceBeforeEitherKindOfInput) {
  const Bytes bare = {0xC0};
  for (const Bytes& input : {bare, kIntra}) {
    Vc1Rig rig(Advanced{.width = 640}.Write());
    // The leading 0x25 has to be skipped. This call replaces the 640 wide sequence given to the
    // rig, which no input has read yet, while the empty extradata below replaces nothing.
    rig.parser.ReadExtraData(Join({{0x25}, Advanced().Write(), kLoopFilterEntry}));  // as ASF has it
    rig.parser.ReadExtraData({});
    EXPECT_EQ(ZEVSize{}, rig.parser.GetSize());
    EXPECT_EQ(1, rig.Parse(input).sequence.entryPoint.LOOPFILTER);
    EXPECT_EQ((ZEVSize{64, 32}), rig.parser.GetSize());

    rig.Parse(Join({kPlainEntry, kIntra}));
    // The same input again keeps the 0 of the stream's entry point; extradata read a second time
    // would bring back the 1.
    EXPECT_EQ(0, rig.Parse(input).sequence.entryPoint.LOOPFILTER);
  }
}

TEST(Vc1Parser, ADamagedHeaderDoesNotReplaceAGoodOne) {
  Vc1Rig rig(Join({Advanced().Write(), kLoopFilterEntry}));
  rig.Parse(kIntra);
  const Bytes good = rig.RecordBytes(8, sizeof(ZEVVC1Sequence));

  const auto cut = [](Bytes unit) { return Padded(unit, unit.size() - 2); };
  for (const Bytes& header : {cut(FullSequenceHeader(2)), cut(kPlainEntry), StartCode(0x0F),
                              MainProfileHeader(0, 32, 100), MainProfileHeader(64, 0x10020, 100)}) {
    // The picture behind the damaged header still gets its record, with the good headers.
    rig.Parse(Join({header, kIntra}));
    EXPECT_EQ(good, rig.RecordBytes(8, good.size())) << testing::PrintToString(header);
    EXPECT_EQ((ZEVSize{64, 32}), rig.parser.GetSize());
  }
}

TEST(Vc1Parser, AMainProfileHeaderSetsTheSizeAndTheRoomForAFrame) {
  Vc1Rig rig(Advanced{.width = 640, .height = 480}.Write());
  const ZEVVC1Sequence& sequence = rig.Parse(Join({MainProfileHeader(320, 240, 100), kIntra})).sequence;
  EXPECT_EQ(ZEV_VC1_PROFILE_MAIN, sequence.PROFILE);
  EXPECT_EQ(5, sequence.simpleMain.MAXBFRAMES);
  EXPECT_EQ(std::pair(320, 240), (std::pair<int, int>(sequence.simpleMain.width, sequence.simpleMain.height)));
  EXPECT_EQ((ZEVSize{320, 240}), rig.parser.GetSize());

  // A frame size of 100 in the header leaves room for 104 bytes, and one more is refused.
  rig.Parse(Bytes(104, 0xFF));
  EXPECT_EQ(ZEV_FAIL, rig.parser.ParseInput(Bytes(105, 0xFF)));
  rig.parser.ReadExtraData(Advanced().Write());
  Bytes intra(105, 0xFF);
  intra[0] = 0xDF;  // 110: an I picture
  rig.Parse(intra);
}

TEST(Vc1Parser, AnInputThatDoesNotFitFailsWhole) {
  // With the four bytes of its start code this frame is exactly 1 MiB, the most that fits.
  const Bytes largest = Join({StartCode(0x0D), Bytes((1 << 20) - 4, 0xFF)});
  Bytes countless;
  for (int i = 0; i < 5000; ++i) countless.insert(countless.end(), kIntra.begin(), kIntra.end());

  Vc1Rig rig(Advanced().Write());
  for (const Bytes& input : {Join({kIntra, largest, {0xFF}}), Join({largest, StartCode(0x0B), kIntra}), countless}) {
    EXPECT_EQ(ZEV_FAIL, rig.parser.ParseInput(input));
    // Not even the first frame of the input, which would fit by itself, may leave a record.
    EXPECT_TRUE(rig.parser.Records().IsEmpty());
  }
  EXPECT_TRUE(largest == BitstreamOf(rig.Parse(largest)));
}

}  // namespace
}  // namespace zev::test::vc1
