// Hand-built MPEG-2 and MPEG-1 inputs: what encoded streams do not show.
#include "parsers/mpeg2/parser.h"

#include <gmock/gmock.h>

#include "support/heap_record_output.h"
#include "support/mpeg_writer.h"
#include "support/trace_capture.h"

namespace zev::test::mpeg2 {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// One parser lives through a whole test, so sizes, matrices, anchors and the picture number carry
// over from one Parse to the next, and the order of inputs matters. Each test gets a new fixture.
class Mpeg2Parser : public ::testing::Test {
 protected:
  // The input's record, until the next input; null when it gives none.
  const ZEVParsedDataMPEG2* Parse(const Bytes& input) {
    output.Reset();
    // An input without a picture, or with a damaged one, is no failure of the call: it returns
    // ZEV_OK and leaves no record. A test that wants an error code has to call ParsePicture
    // itself.
    EXPECT_EQ(ZEV_OK, parser.ParsePicture(input, output));
    return output.Get<ZEVParsedDataMPEG2>();
  }

  // Empty without a record.
  Bytes BitstreamOf(const Bytes& input) {
    const ZEVParsedDataMPEG2* pRecord = Parse(input);
    // The bytes are copied, so the result stays valid after the next Parse has reset the output.
    return pRecord != nullptr ? Bytes(pRecord->bitstream, pRecord->bitstream + pRecord->bitstreamSize) : Bytes();
  }

  zev::mpeg2::Parser parser{/*isMPEG2=*/true};
  HeapRecordOutput output;
};

const Bytes kEnd = StartCoded(0xB7);
// The payload ends in two zero bytes, so the start code behind it has more than two zeros before
// its 1 and must still be found.
const Bytes kUserData = StartCoded(0xB2, BitWriter().Bits(24, 0x550000));

TEST_F(Mpeg2Parser, TheBitstreamRunsFromTheFirstSliceToTheEnd) {
  const Bytes headers = Join({PictureHeader('P'), CodingExtension(kFrame)});
  const std::tuple<const char*, Bytes, Bytes> kCases[] = {
      {"headers alone", Join({SequenceHeader(), SequenceExtension()}), {}},
      {"a picture without slices", headers, {}},
      {"a start code with nothing behind it", Join({headers, {0, 0, 1, 1}}), {}},
      {"slices without a picture", kSlices, {}},
      {"the same behind an end code", Join({kEnd, kSlices}), {}},
      {"a picture behind an end code", Join({kEnd, SequenceHeader(), CodedPicture('I')}), kSlices},
      {"leftovers before the picture", Join({{7, 7}, kSlices, CodedPicture('P')}), kSlices},
      {"user data, stuffing and unused extensions",
       Join({headers, kUserData, Extension(4), {0, 0}, Extension(7), Extension(9), kSlices}), kSlices},
      {"a second field and an end code", Join({CodedPicture('I', kTop), CodedPicture('P', kBottom), kEnd}),
       Join({kSlices, CodedPicture('P', kBottom), kEnd})},
  };
  // What precedes the picture's first slice is left out, but what follows is kept whole: with two
  // fields, the second one's headers and the end code belong to the bitstream.
  for (const auto& [name, input, bitstream] : kCases) EXPECT_EQ(bitstream, BitstreamOf(input)) << name;

  const ZEVParsedDataMPEG2* pRecord = output.Get<ZEVParsedDataMPEG2>();
  ASSERT_NE(nullptr, pRecord);
  // Four rows give a record and numbers start at 0, so the last is 3. Inputs without a record use
  // up no number.
  EXPECT_EQ(3u, pRecord->pictureNumber);
  EXPECT_EQ(ZEV_MPEG2_PICTURE_I, pRecord->picture_coding_type);
  EXPECT_EQ(ZEV_MPEG2_TOP_FIELD, pRecord->picture_structure);
}

TEST_F(Mpeg2Parser, EachFlagOfTheCodingExtensionHasItsBit) {
  Parse(Join({SequenceHeader(), CodedPicture('I')}));
  Parse(CodedPicture('P'));  // so that a B picture has both of its references
  for (int i = 0; i < 9; ++i) {
    std::string flags(9, '0');
    flags[i] = '1';
    const ZEVParsedDataMPEG2* pRecord = Parse(Join({PictureHeader('B'), CodingExtension(kBottom, flags), kSlices}));
    ASSERT_NE(nullptr, pRecord);
    // The shift binds tighter than the |, so the first flag is 0x800 and the ninth 0x008. For i =
    // 3 the flags are 000100000 and the value is 0xA000 | 0x100 = 0xA100.
    EXPECT_EQ(0xA000 | 0x800 >> i, pRecord->codingExtension) << flags;
    EXPECT_EQ(0x1234, pRecord->fCodes);
  }
}

TEST_F(Mpeg2Parser, SizeExtensionsCountOnlyBehindAHeader) {
  // The extension's bit pairs go above the header's 12-bit sizes: 01 adds 1 << 12 = 4096 to the
  // width and 10 adds 2 << 12 = 8192 to the height. The second extension replaces the 11 11 of the
  // first, and user data in between does no harm.
  Parse(Join({SequenceHeader(904, 16), kUserData, SequenceExtension("11 11"), SequenceExtension("01 10")}));
  EXPECT_EQ((ZEVSize{4096 + 904, 8192 + 16}), parser.GetSize());
  // The new header drops the earlier high bits, and an extension behind slices no longer counts,
  // so the plain 904x16 remains.
  Parse(Join({SequenceHeader(904, 16), kSlices, SequenceExtension("01 10")}));
  EXPECT_EQ((ZEVSize{904, 16}), parser.GetSize());
}

// Each matrix is flat, or not loaded when its weight is 0.
Bytes QuantMatrixExtension(std::initializer_list<uint8_t> weights) {
  BitWriter bits;
  // The extension's ID in four bits; a load flag for each matrix follows, with 64 weights behind a
  // flag that is set.
  bits.Bits(4, 3);
  for (const uint8_t weight : weights) {
    bits.Flag(weight != 0);
    for (int i = 0; weight != 0 && i < 64; ++i) bits.Bits(8, weight);
  }
  return StartCoded(0xB5, bits);
}

TEST_F(Mpeg2Parser, MatricesHoldUntilTheNextSequenceHeader) {
  using Four = std::array<uint8_t, 4>;
  // Each step gives a sequence header, an extension, the load flags and the last weight of each
  // matrix. Loading matrix 0 also sets matrix 2, and loading 1 also sets 3, unless the extension
  // loads those itself: {0, 22, 23, 0} makes 21, 16, 21, 16 into 21, 22, 23, 22. The flags tell
  // what the latest extension loaded and do not add up; a sequence header clears them and restores
  // the default weights.
  const std::tuple<Bytes, Bytes, Four, Four> kSteps[] = {
      {SequenceHeader(), {}, {0, 0, 0, 0}, {83, 16, 83, 16}},
      {{}, QuantMatrixExtension({21, 0, 0, 0}), {1, 0, 0, 0}, {21, 16, 21, 16}},
      {{}, {}, {1, 0, 0, 0}, {21, 16, 21, 16}},
      {{}, QuantMatrixExtension({0, 22, 23, 0}), {0, 1, 1, 0}, {21, 22, 23, 22}},
      {{}, QuantMatrixExtension({0, 25, 0, 24}), {0, 1, 0, 1}, {21, 25, 23, 24}},
      {SequenceHeader(), {}, {0, 0, 0, 0}, {83, 16, 83, 16}},
  };
  for (const auto& [sequence, extension, loaded, lastWeights] : kSteps) {
    const auto* pRecord = Parse(Join({sequence, PictureHeader('I'), CodingExtension(kFrame), extension, kSlices}));
    ASSERT_NE(nullptr, pRecord);
    const auto& values = pRecord->matrices.values;
    EXPECT_EQ(loaded, pRecord->matrices.loaded);
    // Index 63 is the last place in zigzag and in row order alike, so this check does not depend
    // on the order of the values.
    EXPECT_EQ(lastWeights, (Four{values[0][63], values[1][63], values[2][63], values[3][63]}));
  }
  // Row by row: in zigzag order it would begin 8, 16, 16.
  EXPECT_THAT(Bytes(&output.Data()[28], &output.Data()[38]), ElementsAre(8, 16, 19, 22, 26, 27, 29, 34, 16, 16));
}

TEST_F(Mpeg2Parser, Mpeg1GivesWholeInputsUntilASequenceExtension) {
  parser = zev::mpeg2::Parser(/*isMPEG2=*/false);
  // Here even a sequence header alone gives a record. In the P picture's bits a full-pel flag of 0
  // precedes the code 011, so 3 fills both upper digits: 0x3300. The B picture has codes 2 and 5,
  // giving 0x2255, which the D picture leaves as it was.
  const std::pair<Bytes, int> kInputs[] = {{SequenceHeader(), 0x0000},
                                           {Join({PictureHeader('I', "0"), kSlices}), 0x0000},
                                           {Join({PictureHeader('P', "0011 0"), kSlices}), 0x3300},
                                           {Join({PictureHeader('B', "1010 1101 0"), kSlices}), 0x2255},
                                           {Join({PictureHeader('D', "0"), kSlices}), 0x2255}};
  for (const auto& [input, fCodes] : kInputs) {
    // This has to be an ASSERT, as the next line dereferences the record, which may be null if the
    // comparison fails.
    ASSERT_EQ(input, BitstreamOf(input));
    const ZEVParsedDataMPEG2& record = *output.Get<ZEVParsedDataMPEG2>();
    // MPEG-1 has no coding extension, so the value is the same for each input. In 0x3408 the
    // second and ninth flags are set, 0x400 and 0x008.
    EXPECT_EQ(std::tuple(fCodes, 0x3408, kFrame, 0),
              std::tuple(record.fCodes, record.codingExtension, record.picture_structure, record.isMPEG2));
  }
  // The sequence extension switches this same parser to MPEG-2, and the bitstream shrinks to the
  // slices.
  EXPECT_EQ(kSlices, BitstreamOf(Join({SequenceHeader(), SequenceExtension(), CodedPicture('I')})));
  // The switch lasts: a later sequence header without an extension does not undo it.
  ASSERT_EQ(kSlices, BitstreamOf(Join({SequenceHeader(), CodedPicture('I')})));
  EXPECT_EQ(1, output.Get<ZEVParsedDataMPEG2>()->isMPEG2);
}

TEST_F(Mpeg2Parser, ADamagedHeaderEndsTheParseAndReplacesNothing) {
  // resize returns nothing, so the comma yields unit, the shortened copy of the argument.
  const auto cut = [](Bytes unit, size_t size) { return unit.resize(size), unit; };
  Parse(SequenceHeader(64, 48));
  // The damage moves from the sequence header to the picture header, the coding extension and the
  // matrix extension; the last input is complete but has a picture structure of 0. Intact slices
  // behind the damage must not give a record either.
  for (const Bytes& input :
       {Join({cut(SequenceHeader(32, 32), 11), CodedPicture('I')}),
        Join({cut(PictureHeader('B'), 8), CodingExtension(kFrame), kSlices}),
        Join({PictureHeader('I'), cut(CodingExtension(kFrame), 8), kSlices}),
        Join({PictureHeader('I'), cut(QuantMatrixExtension({9}), 40), kSlices}), CodedPicture('I', /*structure=*/0)}) {
    EXPECT_EQ(nullptr, Parse(input));
  }
  const ZEVParsedDataMPEG2* pRecord = Parse(CodedPicture('I'));
  ASSERT_NE(nullptr, pRecord);
  // Number 0 shows that the refused pictures were not counted, and 64x48 that the cut header for
  // 32x32 changed nothing.
  EXPECT_EQ(std::tuple(0u, 64u, 48u), std::tuple(pRecord->pictureNumber, pRecord->width, pRecord->height));
  // The matrix extension was cut to 40 bytes, too few for its 64 weights, and none of it may count
  // as loaded.
  EXPECT_THAT(pRecord->matrices.loaded, Each(0));
}

TEST_F(Mpeg2Parser, OdditiesAreReportedAndPassedOver) {
  TraceCapture trace;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, Parse({}));
  EXPECT_EQ(kSlices, BitstreamOf(Join({SequenceHeader(), PictureHeader('I'), Extension(6), Extension(10), kSlices})));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::StartsWith("RESERVED_MPEG2 extension start code ID 6"));
  const std::vector<TraceLine> lines = trace.Lines();
  // Asserted before the lines are indexed below.
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("BitParser", lines[0].scope);
  EXPECT_EQ("MPEG2Parser", lines[1].scope);
  EXPECT_THAT(trace.Messages(), Each("Assertion failed:false"));
}

// A B picture behind the first anchor of an open GOP predicts from the GOP before, and a P picture before the first I
// picture from a picture before, which a stream that starts there or was flushed never had; nor are pictures before
// the first sequence header decoded. Answers the type of each input's record, or '-'; an empty input stands for a
// flush. All but the first `headless` inputs begin with an MPEG-2 sequence header.
TEST_F(Mpeg2Parser, PicturesWaitForTheAnchorsThatTheyPredictFrom) {
  const Bytes i = CodedPicture('I');
  const Bytes p = CodedPicture('P');
  const Bytes b = CodedPicture('B');
  const Bytes open = Join({GroupHeader(false), i});
  const Bytes closed = Join({GroupHeader(true), i});
  const auto mpeg1 = [](char type, const char* pVectors) { return Join({PictureHeader(type, pVectors), kSlices}); };
  struct Case {
    const char* name;
    std::vector<Bytes> inputs;
    std::string expected;
    // The MPEG-1 case sets this to 3, its full length, because the header put before other inputs
    // includes a sequence extension, which would switch the parser to MPEG-2.
    size_t headless = 0;
    bool isMPEG2 = true;
  };
  const Case kCases[] = {
      {"an open GOP", {open, b, b, p, b}, "I--PB"},
      {"no GOP header", {i, b, p, b}, "I-PB"},
      {"a closed GOP", {closed, b, b, p, b}, "IBBPB"},
      {"an open GOP behind a closed one", {closed, p, b, open, b}, "IPBIB"},
      {"fields",
       {CodedPicture('I', kTop), CodedPicture('P', kBottom), CodedPicture('B', kTop), CodedPicture('B', kBottom), p, b},
       "IP--PB"},
      {"both fields in one input", {Join({CodedPicture('I', kTop), CodedPicture('P', kBottom)}), b, p, b}, "I-PB"},
      {"a flush", {closed, p, b, {}, b, i, b, p, b}, "IPB--I-PB"},
      {"anchors before the first sequence header", {i, p, open, b, b, p, b}, "--I--PB", 2},
      {"an anchor without slices", {open, Join({PictureHeader('P'), CodingExtension(kFrame)}), b, p, b}, "I--PB"},
      {"P and B pictures before the first I", {p, b, p, open, b, p, b}, "---I-PB"},
      {"a P field before the first I",
       {CodedPicture('P', kBottom), CodedPicture('I', kTop), CodedPicture('P', kBottom), b, p, b},
       "-IP-PB"},
      {"a closed GOP without its I picture", {Join({GroupHeader(true), b}), b, i, b, p, b}, "--I-PB"},
      {"a closed GOP's B picture before its I picture's second field",
       {Join({GroupHeader(true), CodedPicture('I', kTop)}), b},
       "I-"},
      {"a flush before a P picture", {closed, p, {}, p, b, i, p, b}, "IP---IPB"},
      {"MPEG-1, the sequence header in the I picture's input",
       {Join({SequenceHeader(), mpeg1('I', "0")}), mpeg1('P', "0011 0"), mpeg1('B', "1010 1101 0")},
       "IPB",
       3,
       false},
  };
  for (const Case& c : kCases) {
    // A new parser for each case, so that no anchors or sizes remain from the one before.
    parser = zev::mpeg2::Parser(c.isMPEG2);
    std::string types;
    for (size_t n = 0; n < c.inputs.size(); ++n) {
      if (c.inputs[n].empty()) {
        parser.Flush();
        types += '-';
      } else {
        const Bytes headers = n < c.headless ? Bytes() : Join({SequenceHeader(), SequenceExtension()});
        const ZEVParsedDataMPEG2* pRecord = Parse(Join({headers, c.inputs[n]}));
        // The blank fills index 0, so that picture types, which start at 1 for I, pick their own
        // letter.
        types += pRecord != nullptr ? " IPBD"[pRecord->picture_coding_type] : '-';
      }
    }
    EXPECT_EQ(c.expected, types) << c.name;
  }
}

TEST_F(Mpeg2Parser, APictureFillsItsRecordOrIsRefused) {
  Bytes input = Join({SequenceHeader(), CodedPicture('I')});
  // Keeps the headers and slices and pads with 0x55, which forms no start code, until the
  // bitstream is one byte over 2'097'152.
  input.resize(input.size() - kSlices.size() + 2'097'152 + 1, 0x55);
  EXPECT_EQ(ZEV_INVALID_ARG, parser.ParsePicture(input, output));
  // The refused picture must not leave a partial record behind.
  EXPECT_TRUE(output.Data().empty());
  // One byte less fits exactly, and the earlier refusal does not keep the same parser from taking
  // it.
  input.pop_back();
  EXPECT_EQ(2'097'152u, BitstreamOf(input).size());
}

}  // namespace
}  // namespace zev::test::mpeg2
