/*
 * Writes small H.264 streams from plain descriptions: real parameter sets and slice headers,
 * followed by filler in place of coded macroblocks. Fields go into a BitWriter in syntax order,
 * then get a start code, a header byte and escaping. A slice header's layout depends on the Sps
 * and Pps of its Sequence, so those must be the sets that the stream carries.
 */
#include "support/h264_writer.h"

#include <algorithm>

namespace zev::test::h264 {
namespace {

// Not zero, so the filler can follow the escaped header without needing any escaping itself.
constexpr uint8_t kSliceData = 0xA5;

void WriteMarking(BitWriter& writer, const Slice& slice) {
  if (slice.type == Type::Idr) {
    writer.Flag(true).Flag(slice.longTerm);
    return;
  }
  // The operations are a flat list of codes and their operands, closed by a 0. For example, {1, 0}
  // is written as 1, 0, 0: operation 1, its operand 0, and the end.
  writer.Flag(!slice.operations.empty());
  for (const int value : slice.operations) writer.UE(value);
  if (!slice.operations.empty()) writer.UE(0);
}

}  // namespace

Bytes NalUnit(uint8_t header, BitWriter rbsp) { return Join({{0, 0, 0, 1, header}, rbsp.TrailingBits().Escaped()}); }

// H.264 7.3.2.1.1
Bytes Write(const Sps& sps) {
  BitWriter writer;
  writer.Bits(8, sps.profile).Bits(4, sps.constraintSet3).Bits(4, 0).Bits(8, sps.level).UE(sps.id);
  // Below 100, chromaFormat and scalingLists leave no trace in the stream. The two zeros after the
  // chroma format mean 8-bit luma and chroma.
  if (sps.profile >= 100) {
    writer.UE(sps.chromaFormat);
    if (sps.chromaFormat == 3) writer.Flag(false);
    writer.UE(0).UE(0).Flag(false);
    writer.Optional(sps.scalingLists);
  }
  // Stored less 4, so frameNumBits must be at least 4.
  writer.UE(sps.frameNumBits - 4).UE(sps.orderCountType);
  if (sps.orderCountType == 0) writer.UE(sps.orderCountBits - 4);
  if (sps.orderCountType == 1) {
    writer.Flag(false).SE(sps.offsetForNonRefPic).SE(sps.offsetForTopToBottomField).UE(sps.offsetsForRefFrames.size());
    for (const int offset : sps.offsetsForRefFrames) writer.SE(offset);
  }
  writer.UE(sps.refFrames).Flag(sps.gapsAllowed).UE(sps.widthInMbs - 1).UE(sps.heightInMapUnits - 1);
  // "00" allows field pictures without macroblock-adaptive coding. A map unit then covers two
  // macroblock rows, so 34 units make 68 rows.
  writer.Code(sps.framesOnly ? "1" : "00").Flag(true).Flag(sps.crop.has_value());
  if (sps.crop) {
    for (const int offset : *sps.crop) writer.UE(offset);
  }
  writer.Optional(sps.vui);
  if (sps.mvcExtension) sps.mvcExtension(writer);
  return NalUnit(sps.mvcExtension ? 0x6F : 0x67, writer);
}

// H.264 7.3.2.2
Bytes Write(const Pps& pps) {
  BitWriter writer;
  writer.UE(pps.id).UE(pps.spsId).Flag(false).Flag(pps.bottomFieldOrderPresent);
  if (pps.sliceGroups) {
    pps.sliceGroups(writer);
  } else {
    writer.UE(0);
  }
  writer.UE(1).UE(0).Flag(pps.weighted).Bits(2, pps.weighted);  // two references in list 0, one in list 1
  writer.SE(pps.initQp - 26).SE(0).SE(pps.chromaQpOffset).Code("000");
  // These trailing fields are optional, and a parser detects them by the data left over. Scaling
  // lists therefore also switch on the 8x8 transform.
  if (pps.scalingLists) {
    writer.Flag(true);
    writer.Optional(pps.scalingLists);
    writer.SE(0);
  }
  return NalUnit(0x68, writer);
}

// H.264 7.3.3
BitWriter Sequence::Header(const Slice& slice) const {
  // IDR is a kind of NAL unit, not a slice type. Adding 5 to the type says that all slices of the
  // picture share it, so I, which is 2, becomes 7.
  const Type type = slice.type == Type::Idr ? Type::I : slice.type;
  BitWriter writer;
  // The MVC header extension fills exactly 24 bits, so the slice header after it starts on a byte
  // boundary.
  if (slice.view) writer.Flag(false).Flag(slice.type != Type::Idr).Bits(6, 0).Bits(10, *slice.view).Code("000 1 0 1");
  writer.UE(slice.firstMb).UE(static_cast<int>(type) + 5).UE(pps.id).Bits(sps.frameNumBits, slice.frameNum);
  if (!sps.framesOnly) writer.Code(slice.field == Field::None ? "0" : slice.field == Field::Top ? "10" : "11");
  if (slice.type == Type::Idr) writer.UE(slice.idrId);
  if (sps.orderCountType == 0) writer.Bits(sps.orderCountBits, slice.order);
  if (sps.orderCountType == 1) writer.SE(slice.order);
  if (sps.orderCountType < 2 && pps.bottomFieldOrderPresent && slice.field == Field::None) writer.SE(slice.bottomOrder);

  // Spatial direct prediction; no override of the counts and no modification of the lists.
  if (type != Type::I) writer.Code(type == Type::B ? "1 0 00" : "0 0");
  if (slice.weights) slice.weights(writer);
  if (slice.reference) WriteMarking(writer, slice);
  writer.SE(slice.qpDelta);
  if (type == Type::SP) writer.Flag(true).SE(0);
  writer.Bits(pps.changeCycleBits, 1);
  return writer;
}

Bytes Sequence::Write(const Slice& slice) const {
  const uint8_t type = slice.view ? 20 : slice.type == Type::Idr ? 5 : 1;
  const auto header = static_cast<uint8_t>(slice.reference ? 0x40 | type : type);
  Bytes unit = Join({{0, 0, 0, 1, header}, Header(slice).Escaped()});
  // Leaves at least one byte of filler. `size` counts the header byte but not the 4-byte start
  // code, so 100 gives 104 bytes unless the header needs more.
  unit.resize(std::max(unit.size() + 1, 4 + slice.size), kSliceData);
  return unit;
}

Bytes RecoveryPointMessage(int frameCount) {
  // A count of 0 takes five bits, 10000, and the trailing bits make it 0x84, so the message is 6,
  // 1, 0x84.
  const Bytes payload = BitWriter().UE(frameCount).Code("0 0 00").TrailingBits().Data();
  return Join({{6, static_cast<uint8_t>(payload.size())}, payload});
}

Bytes WriteAll(const Sequence& sequence, const std::vector<Slice>& slices) {
  Bytes all = sequence.Sets();
  for (const Slice& slice : slices) {
    const Bytes unit = sequence.Write(slice);
    all.insert(all.end(), unit.begin(), unit.end());
  }
  return all;
}

void PicStructVui(BitWriter& writer) { writer.Code("0000 000 1 0"); }

// Needs PicStructVui in the Sps: it announces pic_struct but no HRD, so no delays come before it.
// A picStruct of 3 gives the payload 0x31.
Bytes PictureTimingMessage(int picStruct) { return {1, 1, static_cast<uint8_t>(picStruct << 4 | 1)}; }

// H.264 H.7.3.2.1.4
void StereoExtension(BitWriter& writer) {
  writer.Flag(true).UE(1).UE(0).UE(1);
  // View 1 refers to view 0 in both lists, for anchor pictures and for the others.
  for (int list = 0; list < 4; ++list) writer.UE(1).UE(0);
  writer.UE(0).Bits(8, 41).UE(0).Bits(3, 0).UE(1).UE(0).UE(1).UE(1);  // one level with one operation point
  writer.Code("00");
}

PacketFile WriteStereo(const std::vector<Slice>& slices, const Sps& base) {
  Sps second = base;
  second.profile = 128;
  second.id = 1;
  second.mvcExtension = StereoExtension;
  const Sequence baseView{.sps = base};
  const Sequence secondView{.sps = second, .pps = {.id = 1, .spsId = 1}};
  PacketFile file{.extradata = Join({baseView.Sets(), secondView.Sets()})};
  for (Slice slice : slices) {
    const Bytes picture = baseView.Write(slice);
    // Set only after the base view is written, so the same picture goes out first as an ordinary
    // slice and then as type 20.
    slice.view = 1;
    file.packets.push_back(Join({picture, secondView.Write(slice)}));
  }
  return file;
}

}  // namespace zev::test::h264
