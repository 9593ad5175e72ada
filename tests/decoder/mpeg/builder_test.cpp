// The MPEG-2 and MPEG-4 builders without a device.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "decoder/dxva/buffer_loader.h"
#include "decoder/dxva/buffer_pack.h"
#include "decoder/dxva/mpeg4_structures.h"
#include "decoder/dxva/structures.h"
#include "parsers/mpeg2/parser.h"
#include "support/builder_rig.h"
#include "support/heap_record_output.h"
#include "support/mpeg_writer.h"
#include "zev/parsed_data_mpeg4.h"

namespace zev::test {
namespace {

using dxva::BytesOf;

TEST(Mpeg2Builder, FieldsPairWhateverCameBefore) {
  // An input is a type with t, b or f for its structure; + joins two pictures in one input.
  const std::tuple<const char*, std::string, std::string, std::vector<int>> kCases[] = {
      {"after an odd number of frames", "If Pt Pb Bt Bb Pf Pb Pt", "00101001", {0, 4, 2, 5, 7}},
      {"an I field with a P field", "It Pb Bb Bt It Ib", "010101", {3, 1, 5}},
      {"a lost second field", "It It Pb Pt Pf", "00100", {0, 2, 3, 4}},
      {"a lost first field", "If Pb Bt Bb Pb It Pb", "0001001", {0, 3, 1, 4, 6}},
      {"both fields in one input", "It+Pb Pb+Pt Pt Pb Pt Pb+Pt", "000100", {0, 1, 3, 4, 5}},
  };
  HeapRecordOutput output;
  for (const auto& [name, inputs, secondFields, order] : kCases) {
    zev::mpeg2::Parser parser(/*isMPEG2=*/true);
    BuilderRig rig({.codecId = ZEV_CODEC_MPEG2});
    // A closed GOP, so that the parser hands out every B picture, however few anchors came before it.
    Bytes input = Join({mpeg2::SequenceHeader(64, 80), mpeg2::GroupHeader(/*closed=*/true)});
    std::string sentSecondFields;
    for (size_t i = 0; i < inputs.size(); i += 3) {
      input = Join({input, mpeg2::CodedPicture(inputs[i], std::string_view(" tbf").find(inputs[i + 1]))});
      if (inputs[i + 2] == '+') continue;
      parser.ParsePicture(std::exchange(input, {}), output);
      ASSERT_EQ(ZEV_OK, rig.Submit(output.Data())) << name;
      const Bytes& sent = rig.Buffers()[0].bytes;
      EXPECT_EQ(inputs[i + 1] == 'f' ? 4 : 2, sent[10]) << name;  // wPicHeightInMBminus1
      sentSecondFields += static_cast<char>('0' + sent[18]);
    }
    EXPECT_EQ(secondFields, sentSecondFields) << name;
    EXPECT_EQ(order, rig.Drain()) << name;
  }
}

// Both fields of a frame go into its surface and name the same references: the anchors move once for each frame. The
// second field of a P frame names the anchor before its frame, and finds its first field in its own surface. A frame
// that has no anchor before it (at a start) has its intra first field decoded alone into another surface as well, and
// its P field names that stand-in, never its own surface nor none. That stand-in is decoded for an I field that starts
// the stream, whatever its second field.
TEST(Mpeg2Builder, TheFieldsOfAFrameShareItsSurfaceAndItsReferences) {
  // The inputs as in FieldsPairWhateverCameBefore; for each, the inputs whose surfaces it names forward and backward,
  // kStandIn for the stand-in.
  constexpr int kStandIn = -2;
  const std::tuple<const char*, std::string, std::vector<std::pair<int, int>>> kCases[] = {
      {"frames and field pairs",
       "If Pt Pb Bt Bb It Pb Pf Bf",
       {{-1, -1}, {0, -1}, {0, -1}, {0, 1}, {0, 1}, {-1, -1}, {1, -1}, {5, -1}, {5, 7}}},
      {"an I field with a P field first",
       "It Pb Pt Pb Bb Bt",
       {{-1, -1}, {kStandIn, -1}, {0, -1}, {0, -1}, {0, 2}, {0, 2}}},
      {"two I fields first", "Ib It Pt Pb Bb Bt", {{-1, -1}, {-1, -1}, {0, -1}, {0, -1}, {0, 2}, {0, 2}}},
      {"both fields in one input", "It+Pb Pt+Pb Bb+Bt Pf", {{-1, -1}, {0, -1}, {0, 1}, {1, -1}}},
  };
  HeapRecordOutput output;
  for (const auto& [name, inputs, references] : kCases) {
    SCOPED_TRACE(name);
    zev::mpeg2::Parser parser(/*isMPEG2=*/true);
    BuilderRig rig({.codecId = ZEV_CODEC_MPEG2});
    Bytes input = Join({mpeg2::SequenceHeader(64, 80), mpeg2::GroupHeader(/*closed=*/true)});
    std::vector<int> surfaces;
    int standIn = -1;
    for (size_t i = 0; i < inputs.size(); i += 3) {
      input = Join({input, mpeg2::CodedPicture(inputs[i], std::string_view(" tbf").find(inputs[i + 1]))});
      if (inputs[i + 2] == '+') continue;
      parser.ParsePicture(std::exchange(input, {}), output);
      ASSERT_EQ(ZEV_OK, rig.Submit(output.Data()));
      ASSERT_FALSE(rig.Buffers().empty()) << "input " << surfaces.size() << " was left out";
      const auto sent = dxva::StructureFrom<dxva::PictureParameters>(rig.Buffers()[0].bytes);
      EXPECT_EQ(rig.Target().index, sent.wDecodedPictureIndex);
      if (sent.bSecondField != 0) {
        EXPECT_EQ(surfaces.back(), sent.wDecodedPictureIndex);
      }
      // The same field, into another surface.
      if (rig.StandIn() >= 0) {
        standIn = rig.StandIn();
        ASSERT_EQ(rig.Buffers().size(), rig.StandInBuffers().size());
        dxva::PictureParameters expected = sent;
        expected.wDecodedPictureIndex = static_cast<uint16_t>(standIn);
        EXPECT_NE(standIn, rig.Target().index);
        EXPECT_TRUE(std::ranges::equal(BytesOf(expected), rig.StandInBuffers()[0].bytes));
        for (size_t b = 1; b < rig.Buffers().size(); ++b)
          EXPECT_EQ(rig.Buffers()[b].bytes, rig.StandInBuffers()[b].bytes);
      }
      surfaces.push_back(sent.wDecodedPictureIndex);
      const auto [forward, backward] = references.at(surfaces.size() - 1);
      const auto surfaceOf = [&](int submitted) {
        if (submitted == kStandIn) return standIn;
        return submitted < 0 ? 0xFFFF : surfaces.at(submitted);
      };
      const std::pair<int, int> named = {sent.wForwardRefPictureIndex, sent.wBackwardRefPictureIndex};
      EXPECT_EQ(std::pair(surfaceOf(forward), surfaceOf(backward)), named) << "input " << surfaces.size() - 1;
    }
    EXPECT_EQ(references.size(), surfaces.size());
    // Whether the second field predicts is not known at the first.
    const bool startsWithAnIField = inputs[0] == 'I' && inputs[1] != 'f' && inputs[2] != '+';
    EXPECT_EQ(startsWithAnIField, standIn >= 0);
  }
}

// A picture that would name an anchor that the stream lacks is not built, and an anchor that is left out is missing
// for the pictures after it, up to the next intra picture and the B pictures that still need the one before.
TEST(Mpeg2Builder, LeavesOutWhatPredictsFromAnAnchorThatWasNeverDecoded) {
  // The inputs as in FieldsPairWhateverCameBefore; for each, whether it was built.
  const std::tuple<const char*, std::string, std::string> kCases[] = {
      {"a P frame first", "Pf Bf If Bf Pf Bf", "001011"},
      {"a P field pair first", "Pt Pb If Pf", "0011"},
      {"a B frame first", "Bf If Pf Bf", "0111"},
      {"a P field after a P field that was left out", "Pt Pb It Pb Pf", "00111"},
  };
  HeapRecordOutput output;
  for (const auto& [name, inputs, built] : kCases) {
    SCOPED_TRACE(name);
    zev::mpeg2::Parser parser(/*isMPEG2=*/true);
    BuilderRig rig({.codecId = ZEV_CODEC_MPEG2});
    // The parser leaves out what predicts from before the start itself; a caller's own records may come without it.
    // So it sees an I frame of a closed GOP that the builder never gets, and hands out every picture after it.
    output.Reset();
    parser.ParsePicture(Join({mpeg2::SequenceHeader(64, 80), mpeg2::GroupHeader(/*closed=*/true),
                              mpeg2::CodedPicture('I', std::string_view(" tbf").find('f'))}),
                        output);
    ASSERT_FALSE(output.Data().empty());
    Bytes input;
    std::string sent;
    for (size_t i = 0; i < inputs.size(); i += 3) {
      input = Join({input, mpeg2::CodedPicture(inputs[i], std::string_view(" tbf").find(inputs[i + 1]))});
      output.Reset();
      parser.ParsePicture(std::exchange(input, {}), output);
      if (output.Data().empty()) {
        sent += '-';
        continue;
      }
      ASSERT_EQ(ZEV_OK, rig.Submit(output.Data()));
      sent += rig.Buffers().empty() ? '0' : '1';
      for (const auto& buffer : rig.Buffers()) {
        if (buffer.type != dxva::BufferType::PictureParameters) continue;
        const auto parameters = dxva::StructureFrom<dxva::PictureParameters>(buffer.bytes);
        EXPECT_EQ(parameters.bPicIntra != 0, parameters.wForwardRefPictureIndex == 0xFFFF);
        EXPECT_NE(parameters.wDecodedPictureIndex, parameters.wForwardRefPictureIndex);
      }
    }
    EXPECT_EQ(built, sent);
  }
}

// A caller may hand the decoder records of its own.
TEST(Mpeg2Builder, RefusesARecordThatMakesNoSense) {
  using Record = ZEVParsedDataMPEG2;
  const auto record = std::make_unique<Record>();
  record->width = record->height = 16383;
  record->bitstreamSize = 1;
  BuilderRig rig({.codecId = ZEV_CODEC_MPEG2});
  EXPECT_EQ(ZEV_INVALID_ARG, rig.Submit(BytesOf(*record)));
  record->picture_structure = ZEV_MPEG2_FRAME;
  EXPECT_EQ(ZEV_OK, rig.Submit(BytesOf(*record)));
  EXPECT_EQ(ZEV_INVALID_ARG, rig.Submit(BytesOf(*record).first(sizeof(Record) - 1)));
  for (auto [pField, value] :
       {std::pair(&Record::width, 0u), {&Record::height, 16384}, {&Record::bitstreamSize, 2'097'153}}) {
    std::swap((*record).*pField, value);
    EXPECT_EQ(ZEV_INVALID_ARG, rig.Submit(BytesOf(*record))) << (*record).*pField;
    std::swap((*record).*pField, value);
  }
}

TEST(Mpeg4Builder, RefusesSpritesAndCountsBeyondTheRecord) {
  const auto record = std::make_unique<ZEVParsedDataMPEG4>();
  BuilderRig rig({.codecId = ZEV_CODEC_MPEG4});
  record->vop.vop_coding_type = ZEV_MPEG4_VOP_S;
  EXPECT_EQ(ZEV_NOT_IMPLEMENTED, rig.Submit(BytesOf(*record)));
  record->vop.vop_coding_type = ZEV_MPEG4_VOP_I;
  record->bitstreamSize = 2'097'153;
  EXPECT_EQ(ZEV_INVALID_ARG, rig.Submit(BytesOf(*record)));
}

// Where a field of the record goes in the picture parameters.
struct Route {
  size_t recordOffset;
  size_t byte;
  size_t firstBit;
  size_t bits;
};

// With all bits of one field set, exactly its bits of the parameters differ from those for an empty record.
void ExpectRoutes(bool publishedProfile, std::initializer_list<Route> routes) {
  std::vector<uint32_t> record(sizeof(ZEVParsedDataMPEG4) / 4);
  const auto build = [&] {
    BuilderRig rig({.codecId = ZEV_CODEC_MPEG4, .publishedProfile = publishedProfile});
    EXPECT_EQ(ZEV_OK, rig.Submit(BytesOf(record.data(), record.size())));
    return rig.Buffers().at(0).bytes;
  };
  const Bytes empty = build();
  for (const Route& route : routes) {
    Bytes expected = empty;
    for (size_t bit = route.firstBit; bit < route.firstBit + route.bits; ++bit) {
      expected.at(route.byte + bit / 8) |= 1 << bit % 8;
    }
    record[route.recordOffset / 4] = ~0u;
    EXPECT_EQ(expected, build()) << "from offset " << route.recordOffset;
    record[route.recordOffset / 4] = 0;
  }
}

// Of the fields that the encoded streams leave at 0, or cannot tell apart.
TEST(Mpeg4Builder, RareFieldsReachTheirBitsInBothProfiles) {
  ExpectRoutes(false, {{60, 22, 0, 8},    {92, 29, 1, 1},    {160, 29, 3, 1},   {292, 29, 4, 1},  {428, 29, 6, 1},
                       {440, 29, 9, 1},   {444, 29, 10, 1},  {456, 29, 11, 1},  {460, 29, 12, 1}, {24, 29, 13, 1},
                       {72, 29, 14, 1},   {452, 29, 15, 1},  {164, 0, 0, 0},    {96, 162, 0, 8},  {100, 163, 0, 16},
                       {104, 165, 0, 16}, {108, 167, 0, 16}, {112, 169, 0, 16}, {116, 171, 0, 8}, {120, 172, 0, 8},
                       {124, 173, 0, 8},  {128, 174, 0, 8}});
  ExpectRoutes(true, {{440, 29, 7, 1},
                      {456, 29, 8, 1},
                      {524, 29, 10, 1},
                      {564, 29, 11, 3},
                      {568, 29, 14, 1},
                      {572, 29, 15, 1},
                      {648, 31, 4, 4},
                      {652, 31, 0, 4},
                      {592, 55, 0, 3},
                      {596, 55, 3, 3}});
}

// The published profile's parameters name the picture's surface and its anchors, as MPEG-2's do; a VOP whose anchor was
// never decoded is left out.
TEST(Mpeg4Builder, ThePublishedParametersNameTheSurfaceAndTheAnchors) {
  const auto record = std::make_unique<ZEVParsedDataMPEG4>();
  BuilderRig rig({.codecId = ZEV_CODEC_MPEG4, .publishedProfile = true});
  using Row = std::array<int, 4>;  // built, surface, forward and backward reference
  std::vector<Row> rows;
  for (const ZEV_MPEG4_VOP_TYPE type :
       {ZEV_MPEG4_VOP_P, ZEV_MPEG4_VOP_B, ZEV_MPEG4_VOP_I, ZEV_MPEG4_VOP_P, ZEV_MPEG4_VOP_B, ZEV_MPEG4_VOP_P}) {
    record->vop.vop_coding_type = type;
    ASSERT_EQ(ZEV_OK, rig.Submit(BytesOf(*record)));
    if (rig.Buffers().empty()) {
      rows.push_back({0, 0, 0, 0});
      continue;
    }
    const auto sent = dxva::StructureFrom<dxva::PicParamsMpeg4Part2>(rig.Buffers()[0].bytes);
    EXPECT_EQ(rig.Target().index, sent.wDecodedPictureIndex);
    rows.push_back({1, sent.wDecodedPictureIndex, sent.wForwardRefPictureIndex, sent.wBackwardRefPictureIndex});
  }
  constexpr int kNone = 0xFFFF;
  EXPECT_THAT(rows, ::testing::ElementsAre(Row{0, 0, 0, 0}, Row{0, 0, 0, 0}, Row{1, 0, kNone, kNone},
                                           Row{1, 1, 0, kNone}, Row{1, 2, 0, 1}, Row{1, 3, 1, kNone}));
}

// A sprite VOP is refused, and the VOPs that may predict from it are left out up to the next I VOP.
TEST(Mpeg4Builder, WhatMayPredictFromARefusedSpriteIsLeftOut) {
  const auto record = std::make_unique<ZEVParsedDataMPEG4>();
  BuilderRig rig({.codecId = ZEV_CODEC_MPEG4, .publishedProfile = true});
  std::string built;
  for (const ZEV_MPEG4_VOP_TYPE type : {ZEV_MPEG4_VOP_I, ZEV_MPEG4_VOP_P, ZEV_MPEG4_VOP_S, ZEV_MPEG4_VOP_P,
                                        ZEV_MPEG4_VOP_B, ZEV_MPEG4_VOP_I, ZEV_MPEG4_VOP_P}) {
    record->vop.vop_coding_type = type;
    const ZEV_RESULT result = rig.Submit(BytesOf(*record));
    built += result == ZEV_NOT_IMPLEMENTED ? 'x' : (result == ZEV_OK && !rig.Buffers().empty() ? '1' : '0');
  }
  EXPECT_EQ("11x0011", built);
}

TEST(Mpeg4Builder, TheMakersBlockNamesTheSurfaceAndThePlaceInDisplayOrder) {
  const auto record = std::make_unique<ZEVParsedDataMPEG4>();
  BuilderRig rig({.codecId = ZEV_CODEC_MPEG4});
  for (const auto& [type, surface, key] :
       {std::tuple(ZEV_MPEG4_VOP_I, 0, 8), {ZEV_MPEG4_VOP_P, 1, 16}, {ZEV_MPEG4_VOP_B, 2, 9}}) {
    record->vop.vop_coding_type = type;
    ASSERT_EQ(ZEV_OK, rig.Submit(BytesOf(*record)));
    const int32_t expected[] = {surface, -1, -1, key, 0};
    EXPECT_THAT(ByteSpan(rig.Buffers()[0].bytes).first(20), ::testing::ElementsAreArray(BytesOf(expected, 5)));
  }
}

}  // namespace
}  // namespace zev::test
