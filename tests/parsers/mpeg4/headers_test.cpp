// The branches of the VOL and VOP headers that no encoder at hand takes, read back at their offsets in the record.
#include <gmock/gmock.h>

#include <cstring>
#include <map>

#include "parsers/mpeg4/parser.h"
#include "support/heap_record_output.h"
#include "support/mpeg_writer.h"
#include "support/trace_capture.h"

namespace zev::test::mpeg4 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Fields = std::map<size_t, uint32_t>;  // by their offsets

// Of the default VOL.
const Fields kPlainFields = {{20, 1},  {28, 1},  {36, 1}, {40, 1},  {44, 1},  {68, 30}, {76, 1},
                             {80, 64}, {84, 48}, {92, 1}, {136, 5}, {428, 1}, {432, 1}, {508, 1}};

// Those up to the time distances that are not 0.
Fields FieldsOf(ByteSpan record) {
  // An offset missing from the map stands for a word of 0, so two records match when their words
  // other than 0 agree. An empty record gives an empty map.
  Fields fields;
  for (size_t offset = 0; offset < std::min<size_t>(record.size(), 656); offset += 4) {
    uint32_t value = 0;
    std::memcpy(&value, &record[offset], sizeof(value));
    if (value != 0) fields[offset] = value;
  }
  return fields;
}

// The strings in vol replace parts of the default VOL, and vop holds the bits behind the VOP's
// start code, beginning with two bits of type. changes lists what differs from kPlainFields; a 0
// there says that a default value must be gone. messages is the whole trace, in order.
struct Case {
  const char* name;
  Vol vol;
  const char* vop;
  Fields changes;
  std::vector<std::string> messages;
};

constexpr char kVersion2[] = "0 00000001 1 0010 000";
constexpr char kPlainVop[] = "00 0 1 00000 1 1 000 00000";
constexpr char kNotRectangular[] = "Error: only rectangular vol supported";

// The values are the bits read as numbers: in the identity case 00010001 gives 17 at offset 20 and
// 101 gives 5 at offset 32, while the 0001 between them equals the default 1 at offset 28 and so
// is not listed.
const Case kCases[] = {
    {"aspect ratio from the table", {.aspectRatio = "0010"}, kPlainVop, {{36, 2}, {40, 12}, {44, 11}}},
    {"reserved aspect ratio", {.aspectRatio = "0110"}, kPlainVop, {{36, 6}, {40, 0}}},
    {"identity, aspect ratio and buffer model",
     {.identity = "1 00010001 1 0001 101",
      .aspectRatio = "1111 00000111 00000101",
      .control = "1 01 1 1" + std::string(79, '1')},
     kPlainVop,
     {{12, 1}, {20, 17}, {32, 5}, {36, 15}, {40, 7}, {44, 5}, {48, 1}, {52, 1}, {56, 1}}},
    {"one tick a second",
     {.timing = "1 0000000000000001 1 0"},
     "00 110 1 1 1 1 000 00011",
     {{68, 1}, {500, 2}, {504, 1}, {576, 3}}},
    {"a fixed rate of 16 ticks",
     {.timing = "1 0000000000010000 1 1 0011"},
     "00 0 1 1001 1 1 000 00011",
     {{68, 16}, {72, 1}, {76, 3}, {504, 9}, {576, 3}}},
    {"an interlaced P-VOP",
     {.interlaced = "1"},
     "01 0 1 00010 1 1  1 110 0 1 10001 101",
     {{88, 1}, {496, 1}, {504, 2}, {524, 1}, {564, 6}, {572, 1}, {576, 17}, {592, 5}}},
    {"a B-VOP has no rounding type or reduced resolution",
     {.identity = kVersion2, .sprite = "00", .tools = "0 1 1 0 0 1"},
     "10 0 1 00000 1 1  001 00010 011 100",
     {{28, 2}, {456, 1}, {496, 2}, {564, 1}, {576, 2}, {592, 3}, {596, 4}}},
    {"the tools of version 2",
     {.identity = kVersion2, .sprite = "10 000011 10 1", .tools = "1 1 0 1 1 1 10 1 1"},
     "01 0 1 00000 1 1  00001001 1 00000110 1  0 1 000 00111 010",
     {{28, 2},  {96, 2},  {116, 3}, {120, 2}, {124, 1}, {424, 1}, {432, 0}, {436, 1}, {440, 1}, {444, 1},
      {448, 2}, {452, 1}, {456, 1}, {496, 1}, {512, 9}, {516, 1}, {520, 6}, {528, 1}, {576, 7}, {592, 2}}},
    {"a static sprite",
     {.sprite = "1 0000000000001 1 0000000000010 1 0000000000011 1 0000000000100 1 000001 01 0 1"},
     kPlainVop,
     {{96, 1}, {100, 1}, {104, 2}, {108, 3}, {112, 4}, {116, 1}, {120, 1}, {128, 1}},
     {"Warn: Static Sprites not supported"}},
    {"scalability",
     {.scalability = "1 1 0110 1 00001 00010 00011 00100 1"},
     kPlainVop,
     {{460, 1}, {464, 1}, {468, 6}, {472, 1}, {476, 1}, {480, 2}, {484, 3}, {488, 4}, {492, 1}}},
    {"a sampling factor of 0",
     {.scalability = "1 0 0000 0 00001 00010 00000 00100 0"},
     kPlainVop,
     {{476, 1}, {480, 2}, {488, 4}}},
    {"a grey shape",
     {.identity = kVersion2, .shape = "11 0101", .size = "", .sprite = "00", .precision = "0 101", .tools = "011000"},
     "01 0 1 00000 1 1  0 0000000000001 1 0000000000010 1 0000000000011 1 0000000000100 1 1 10000001 000 00001 001 1",
     {{28, 2},
      {60, 3},
      {64, 5},
      {80, 0},
      {84, 0},
      {144, 1},
      {152, 1},
      {496, 1},
      {532, 1},
      {536, 2},
      {540, 3},
      {544, 4},
      {552, 1},
      {556, 1},
      {560, 129},
      {576, 1},
      {592, 1},
      {600, 1}},
     {kNotRectangular, "Error: Gray shape not supported"}},
    {"a shape without texture",
     {.shape = "10"},
     "01 0 1 00000 1 1  0000000000001 1 0000000000010 1 0000000000011 1 0000000000100 0 0 111",
     {{60, 2},
      {80, 0},
      {84, 0},
      {92, 0},
      {136, 0},
      {428, 0},
      {432, 0},
      {496, 1},
      {532, 1},
      {536, 2},
      {540, 3},
      {544, 4}},
     {kNotRectangular, "Assertion failed:false"}},
    {"all that is only traced",
     {.control = "1 10 0 0",
      .timing = "0 0000000000011110 0 0",
      .obmcDisable = "0",
      .precision = "1 0110 1010",
      .tools = "0 1 0"},
     "00 0 1 00000 1 1 000 100001",
     {{48, 1}, {52, 2}, {92, 0}, {132, 1}, {136, 6}, {140, 10}, {428, 0}, {576, 33}},
     {"Error: illegal chroma format", "WARRNING: Marker bit missing before time_increment_resolution",
      "WARRNING: Marker bit missing before fixed_vop_rate",
      "Warn: MPEG4 OBMC not supported (very likely buggy encoder)", "Error: N-bit not supported",
      "Warn:quant precision 6", "Assertion failed:false"}},
};

TEST(Mpeg4Headers, EveryElementLandsAtItsOffset) {
  HeapRecordOutput output;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // After an I-VOP of the same layer, the anchor of a P-VOP; in a closed group, whose B-VOPs need no other.
    const Bytes group = GroupOfVop(0, 0, 0, /*closed=*/true);
    // A new parser for each case restarts the picture numbers and forgets the last case's layer
    // and anchors.
    zev::mpeg4::Parser parser;
    // The anchor is the case's own VOP with its two type bits replaced by 00; c.vop + 2 skips
    // them. The time bits behind keep the width that the case's time base asks for.
    const Bytes anchor = StartCoded(0xB6, BitWriter().Code(std::string("00") + (c.vop + 2)));
    parser.ParseVops(Join({c.vol.Write(), group, anchor}), output);
    output.Reset();
    // Capturing begins after the anchor, so its messages do not count. The second input repeats
    // the VOL, so the messages of that header still show up here.
    TraceCapture trace;
    parser.ParseVops(Join({c.vol.Write(), StartCoded(0xB6, BitWriter().Code(c.vop))}), output);

    Fields expected = c.changes;
    // The anchor took number 0.
    expected[0] = 1;  // the picture number
    // insert leaves existing keys alone, so the changes win over the defaults. A listed 0 has to
    // stay until here to keep the default out: {92, 0} blocks {92, 1}, and the erasure below then
    // removes it, as FieldsOf has no zeros either.
    expected.insert(kPlainFields.begin(), kPlainFields.end());
    std::erase_if(expected, [](const auto& field) { return field.second == 0; });
    EXPECT_EQ(expected, FieldsOf(output.Data()));
    EXPECT_THAT(trace.Messages(), ElementsAreArray(c.messages));
  }
}

TEST(Mpeg4Headers, AMatrixRepeatsItsLastWeightAndAnEmptyOneIsTheDefault) {
  HeapRecordOutput output;
  // The intra matrix is sent as 8, 16 and an ending 0, so 16 fills the 62 places left. The other
  // matrix begins with its ending 0 and thus has no weight to repeat.
  const Vol vol = {.quantisation = "1  1 00001000 00010000 00000000  1 00000000", .tools = "1 0 1 1"};
  zev::mpeg4::Parser().ParseVops(Join({vol.Write(), Vop('I')}), output);
  const auto* pRecord = output.Get<ZEVParsedDataMPEG4>();
  ASSERT_NE(nullptr, pRecord);

  EXPECT_THAT(pRecord->vol.intra_quant_mat.values, ElementsAreArray(Join({{8}, Bytes(63, 16)})));
  const ZEVMPEG4Matrix& nonIntra = pRecord->vol.nonintra_quant_mat;
  // Ten weights reach into the second row of eight, which begins again at 17. This is row order;
  // in zigzag order the default would begin 16, 17, 17.
  EXPECT_THAT(Bytes(&nonIntra.values[0], &nonIntra.values[10]), ElementsAre(16, 17, 18, 19, 20, 21, 22, 23, 17, 18));
  EXPECT_EQ(nonIntra.values, nonIntra.copy);
  EXPECT_EQ(1u, pRecord->vol.reversible_vlc);
}

TEST(Mpeg4Headers, ProfileAndLevelOutlastTheLayer) {
  HeapRecordOutput output;
  zev::mpeg4::Parser parser;
  // The high four bits are the profile and the low four the level, so 0xF5 gives 15 and 5. The
  // exception is 0x08, which gives level 0 of profile 0, not level 8.
  for (const auto& [indication, profile, level] : {std::tuple(0xF5, 15u, 5u), {0x08, 0u, 0u}, {0x18, 1u, 8u}}) {
    // This input has neither a layer nor a VOP. What it says must be kept until the next call,
    // through the VOL that comes there.
    parser.ParseVops(StartCoded(0xB0, BitWriter().Bits(8, indication)), output);
    parser.ParseVops(Join({Vol().Write(), Vop('I')}), output);
    // Not const, since operator[] adds a missing offset with the value 0, which is what 0x08
    // expects for both.
    Fields fields = FieldsOf(output.Data());
    EXPECT_EQ(std::pair(profile, level), std::pair(fields[648], fields[652]));
  }
}

}  // namespace
}  // namespace zev::test::mpeg4
