#include "support/h265_writer.h"

#include <algorithm>
#include <cstdlib>

namespace zev::test::h265 {
namespace {

constexpr uint8_t kSliceData = 0xA5;

// Every other sub-layer has a profile of its own, and each has a level.
void WriteProfileTierLevel(BitWriter& writer, int subLayers) {
  const auto mainProfile = [&] { writer.Bits(8, 1).Bits(32, 0x6000'0000).Bits(4, 9).Bits(44, 0); };
  mainProfile();
  writer.Bits(8, 93);
  for (int i = 0; subLayers > 1 && i < 8; ++i) writer.Flag(i < subLayers - 1 && i % 2 == 0).Flag(i < subLayers - 1);
  for (int i = 0; i < subLayers - 1; ++i) {
    if (i % 2 == 0) mainProfile();
    writer.Bits(8, 90);
  }
}

void WriteReferences(BitWriter& writer, const Sps& sps, const Slice& slice) {
  if (slice.shortTerm) {
    slice.shortTerm(writer);
  } else {
    writer.Code(sps.shortTermSets.empty() ? "0" : "00");
    ExplicitSet(slice.references)(writer);
  }
  if (slice.longTerm) {
    slice.longTerm(writer);
  } else if (sps.longTerm) {
    writer.Code(sps.longTerm->empty() ? "1" : "11");
  }
}

int AddressBits(const Sps& sps) {
  const int ctbSize = 8 << (sps.blockSizes[0] + sps.blockSizes[1]);
  const unsigned ctbCount = ((sps.width + ctbSize - 1) / ctbSize) * ((sps.height + ctbSize - 1) / ctbSize);
  return std::bit_width(ctbCount - 1);
}

}  // namespace

Syntax ExplicitSet(const std::vector<Reference>& references) {
  return [references](BitWriter& writer) {
    const auto earlier = std::ranges::count_if(references, [](const Reference& entry) { return entry.value < 0; });
    writer.UE(earlier).UE(std::ssize(references) - earlier);
    int last = 0;
    for (const Reference& entry : references) {
      if (entry.value > 0) last = std::max(last, 0);
      writer.UE(std::abs(entry.value - last) - 1).Flag(entry.used);
      last = entry.value;
    }
  };
}

Syntax Code(const char* bits) {
  return [bits](BitWriter& writer) { writer.Code(bits); };
}

Bytes NalUnit(int type, BitWriter rbsp, int temporalId) {
  if (type != kEndOfSequence) rbsp.TrailingBits();
  return Join({{0, 0, 0, 1, static_cast<uint8_t>(type << 1), static_cast<uint8_t>(temporalId + 1)}, rbsp.Escaped()});
}

Bytes Write(const Sps& sps) {
  BitWriter writer;
  writer.Bits(4, 0).Bits(3, sps.subLayers - 1).Flag(true);
  WriteProfileTierLevel(writer, sps.subLayers);
  writer.UE(sps.id).UE(sps.chromaFormat);
  if (sps.chromaFormat == 3) writer.Flag(true);
  writer.UE(sps.width).UE(sps.height).Flag(sps.window.has_value());
  for (int i = 0; sps.window && i < 4; ++i) writer.UE((*sps.window)[i]);
  writer.UE(sps.bitDepth - 8).UE(sps.bitDepth - 8).UE(sps.orderCountBits - 4).Flag(sps.bufferingMinus1.size() > 1);
  for (const int buffering : sps.bufferingMinus1) writer.UE(buffering).UE(0).UE(0);
  for (const int element : sps.blockSizes) writer.UE(element);
  writer.Flag(sps.scalingEnabled);
  if (sps.scalingEnabled) writer.Optional(sps.scalingLists);
  writer.Flag(false).Flag(false).Optional(sps.pcm).UE(sps.shortTermSets.size());
  for (const Syntax& set : sps.shortTermSets) set(writer);
  writer.Flag(sps.longTerm.has_value());
  if (sps.longTerm) {
    writer.UE(sps.longTerm->size());
    for (const Reference& entry : *sps.longTerm) writer.Bits(sps.orderCountBits, entry.value).Flag(entry.used);
  }
  return NalUnit(kSps, writer.Code("1 0 0 0"));  // temporal prediction; no smoothing, VUI or extension
}

Bytes Write(const Pps& pps) {
  const bool rare = pps.rareTools;
  BitWriter writer;
  writer.UE(pps.id).UE(pps.spsId).Flag(rare).Flag(rare).Bits(3, rare ? 5 : 0).Flag(false).Flag(rare);
  writer.UE(rare ? 3 : 0).UE(rare ? 14 : 0).SE(pps.initQp - 26).Code("0 0 1").UE(pps.qpDeltaDepth);
  writer.SE(pps.cbQpOffset).SE(0).Flag(rare).Code("0 0 0").Flag(pps.tiles != nullptr).Flag(false);
  if (pps.tiles) pps.tiles(writer);
  writer.Flag(false).Optional(rare ? Code("1 1") : nullptr).Optional(pps.scalingLists);
  return NalUnit(kPps, writer.Flag(rare).UE(pps.mergeLevel - 2).Flag(rare).Flag(false));
}

Bytes Sequence::Write(const Slice& slice) const {
  const bool irap = slice.type >= kBla;
  BitWriter writer;
  writer.Flag(slice.address == 0);
  if (irap) writer.Flag(false);
  writer.UE(pps.id);
  if (slice.address != 0) {
    if (pps.rareTools) writer.Flag(slice.dependent);
    writer.Bits(AddressBits(sps), slice.address);
  }
  if (!slice.dependent) {
    writer.Code(pps.rareTools ? "00000" : "").UE(irap ? 2 : 1).Code(pps.rareTools ? "1" : "");
    if (sps.chromaFormat == 3) writer.Bits(2, 0);
    if (slice.type != kIdr) {
      WriteReferences(writer.Bits(sps.orderCountBits, slice.order), sps, slice);
      writer.Flag(false);
    }
  }
  Bytes unit = NalUnit(slice.type, writer, slice.temporalId);
  unit.resize(std::max(unit.size(), 4 + slice.size), kSliceData);
  return unit;
}

}  // namespace zev::test::h265
