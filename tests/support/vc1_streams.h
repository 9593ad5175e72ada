// Hand-built WMV3 and VC-1 streams, since no encoder is at hand, and the parsers without a context.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

#include "parsers/vc1/start_code_parser.h"
#include "parsers/vc1/wmv3_parser.h"
#include "support/bit_writer.h"
#include "support/heap_record_output.h"

namespace zev::test::vc1 {

using Record = ZEVParsedDataVC1;

inline constexpr auto kI = ZEV_VC1_PICTURE_I;
inline constexpr auto kP = ZEV_VC1_PICTURE_P;
inline constexpr auto kB = ZEV_VC1_PICTURE_B;
inline constexpr auto kBI = ZEV_VC1_PICTURE_BI;
inline constexpr auto kSkipped = ZEV_VC1_PICTURE_SKIPPED;

// The sequence header of the main profile, SMPTE 421M Annex J.
struct StructC {
  bool loopFilter = false;
  bool multiRes = false;
  bool fastUvMc = false;
  bool extendedMv = false;
  int dquant = 0;
  bool vsTransform = false;
  bool overlap = false;
  bool syncMarker = false;
  bool rangeRed = false;
  int maxBFrames = 1;
  int quantizer = 0;
  bool finterp = false;

  Bytes Write() const {
    BitWriter bits;
    bits.Code("0100 000 00000").Flag(loopFilter).Flag(false).Flag(multiRes).Flag(true).Flag(fastUvMc).Flag(extendedMv);
    bits.Bits(2, dquant).Flag(vsTransform).Flag(false).Flag(overlap).Flag(syncMarker).Flag(rangeRed);
    return bits.Bits(3, maxBFrames).Bits(2, quantizer).Flag(finterp).Flag(true).Data();
  }
};

// A frame that begins with these bits and is just too long to count as skipped.
inline Bytes Wmv3Frame(std::string_view header) {
  Bytes frame = BitWriter().Code(header).Data();
  frame.resize(9, 0xFF);
  return frame;
}

inline Bytes StartCode(uint8_t suffix) { return {0, 0, 1, suffix}; }
inline Bytes Unit(uint8_t suffix, BitWriter bits) { return Join({StartCode(suffix), bits.TrailingBits().Escaped()}); }

// SMPTE 421M 6.1, without extensions.
struct Advanced {
  int width = 64;
  int height = 32;
  bool postProc = false;
  bool pulldown = false;
  bool interlace = false;
  bool frameCounter = false;
  bool finterp = false;
  bool psf = false;

  BitWriter Bits() const {
    BitWriter bits;
    bits.Code("11 000 01 000 00000").Flag(postProc).Bits(12, width / 2 - 1).Bits(12, height / 2 - 1);
    return bits.Flag(pulldown).Flag(interlace).Flag(frameCounter).Flag(finterp).Flag(true).Flag(psf).Code("0 0");
  }
  Bytes Write() const { return Unit(0x0F, Bits()); }
};

inline Bytes EntryPoint(std::string_view bits) { return Unit(0x0E, BitWriter().Code(bits)); }
inline Bytes Frame(std::string_view header) { return Unit(0x0D, BitWriter().Code(header)); }
inline Bytes SecondField() { return Unit(0x0C, BitWriter().Bits(8, 0xA5)); }

template <typename Parser>
class ParserRig {
 public:
  explicit ParserRig(const Bytes& extradata = {}, ZEVSize containerSize = {64, 32}) {
    parser.SetContainerSize(containerSize);
    parser.ReadExtraData(extradata);
  }

  // Calls `take` with each record of the input.
  template <typename Take>
  void ForEach(const Bytes& input, Take take) {
    EXPECT_EQ(ZEV_OK, parser.ParseInput(input));
    while (parser.Records().Pop(output) != ZEV_FAIL) take(*output.Get<Record>());
  }

  // The input's only record, until the next input. Throws, which ends the case, when there is none or another.
  const Record& Parse(const Bytes& input) {
    if (parser.ParseInput(input) != ZEV_OK || parser.Records().Pop(output) != ZEV_OK) {
      throw std::runtime_error("the input did not give exactly one record");
    }
    return *output.Get<Record>();
  }

  // Of the last record, as another module sees them.
  Bytes RecordBytes(size_t offset, size_t count) const {
    const ByteSpan bytes = output.Data().subspan(offset, count);
    return {bytes.begin(), bytes.end()};
  }

  Parser parser;
  HeapRecordOutput output;
};

using Wmv3Rig = ParserRig<zev::vc1::Wmv3Parser>;
using Vc1Rig = ParserRig<zev::vc1::StartCodeParser>;

inline Bytes BitstreamOf(const Record& record) { return {record.bitstream, record.bitstream + record.bitstreamSize}; }

inline Bytes Padded(Bytes bytes, size_t size = 128) {
  bytes.resize(size);
  return bytes;
}

}  // namespace zev::test::vc1
