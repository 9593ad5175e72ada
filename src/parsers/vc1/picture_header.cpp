#include "parsers/vc1/picture_header.h"

#include <algorithm>

#include "base/check.h"
#include "parsers/bitstream/bit_parser.h"

namespace zev::vc1 {
namespace {

constexpr wchar_t kTraceScope[] = L"WMVParser";

constexpr size_t kMaxSkippedFrameSize = 8;

constexpr auto kI = ZEV_VC1_PICTURE_I;
constexpr auto kP = ZEV_VC1_PICTURE_P;
constexpr auto kB = ZEV_VC1_PICTURE_B;
constexpr auto kBI = ZEV_VC1_PICTURE_BI;

// Every string of bits begins with a code of each of these tables.
constexpr VLCRow kMvRanges[] = {{0b0, 1, 0}, {0b10, 2, 1}, {0b110, 3, 2}, {0b111, 3, 3}};
constexpr VLCRow kFrameCodingModes[] = {
    {0b0, 1, ZEV_VC1_PROGRESSIVE}, {0b10, 2, ZEV_VC1_FRAME_INTERLACE}, {0b11, 2, ZEV_VC1_FIELD_INTERLACE}};
constexpr VLCRow kAdvancedTypes[] = {
    {0b0, 1, kP}, {0b10, 2, kB}, {0b110, 3, kI}, {0b1110, 4, kBI}, {0b1111, 4, ZEV_VC1_PICTURE_SKIPPED}};

// By FPTYPE
constexpr ZEV_VC1_PICTURE_TYPE kFieldTypes[8][2] = {{kI, kI}, {kI, kP},  {kP, kI},  {kP, kP},
                                                    {kB, kB}, {kB, kBI}, {kBI, kB}, {kBI, kBI}};

// The last two rows of the BFRACTION table are no fractions.
constexpr uint8_t kReservedFraction = 21;
constexpr uint8_t kBIFraction = 22;

// Seven codes of three bits, then 111 with four more.
uint8_t ReadFraction(BitParser& reader) {
  const uint32_t row = reader.GetBits(3);
  return row == 0b111 ? row + reader.GetBits(4) : row;
}

ZEV_VC1_PICTURE_TYPE ReadSimpleMainType(BitParser& reader, const ZEVVC1SimpleMainSequence& sequence) {
  if (reader.GetFlag()) return kP;
  return sequence.MAXBFRAMES == 0 || reader.GetFlag() ? kI : kB;
}

// The implicit quantiser starts over at 6 where it turns non-uniform, and ends in steps of two.
uint8_t ImplicitNonUniformStep(uint8_t index) { return index <= 28 ? index - 3 : 2 * index - 31; }

// Answers the picture's kind of quantiser: uniform or not.
Quantizer ReadQuantizer(BitParser& reader, Quantizer mode, ZEVVC1Picture& picture) {
  picture.PQINDEX = picture.PQUANT = reader.GetBits(5);
  if (picture.PQINDEX == 0 && mode != Quantizer::Explicit) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"PQINDEX is reserved or forbidden: %d\n");
  }
  const bool fine = picture.PQINDEX <= 8;
  picture.HALFQP = fine && reader.GetFlag();

  if (mode == Quantizer::Explicit) return reader.GetFlag() ? Quantizer::Uniform : Quantizer::NonUniform;
  if (mode != Quantizer::Implicit) return mode;
  if (fine) return Quantizer::Uniform;
  picture.PQUANT = ImplicitNonUniformStep(picture.PQINDEX);
  return Quantizer::NonUniform;
}

}  // namespace

// SMPTE 421M 7.1.1
void ReadSimpleMainPicture(ByteSpan frame, Quantizer sequenceQuantizer, ZEVVC1SimpleMainSequence& sequence,
                           ZEVVC1Picture& picture) {
  ZEV_VC1_PICTURE_TYPE& type = picture.types[0];
  picture.FCM = ZEV_VC1_PROGRESSIVE;
  if (frame.size() <= kMaxSkippedFrameSize) {
    type = ZEV_VC1_PICTURE_SKIPPED;
    return;
  }

  BitParser reader(frame);
  if (sequence.FINTERPFLAG) reader.SkipBits(1);  // INTERPFRM
  reader.SkipBits(2);                            // FRMCNT
  const bool RANGEREDFRM = sequence.RANGE_RED && reader.GetFlag();
  std::ranges::fill(picture.rangeScales, RANGEREDFRM ? 16 : 8);

  type = ReadSimpleMainType(reader, sequence);
  if (type == kB) {
    picture.BFRACTION = ReadFraction(reader);
    if (picture.BFRACTION == kReservedFraction) {
      ZEV_TRACE(ZEV_TRACE_ERROR, L"UnpackPictureLayerSimpleMain(): Invalid BFRACTION\n");
      return;
    }
    if (picture.BFRACTION == kBIFraction) type = kBI;
  }
  if (type == kI || type == kBI) picture.BF = reader.GetBits(7);

  sequence.QUANTIZER = static_cast<uint8_t>(ReadQuantizer(reader, sequenceQuantizer, picture));
  picture.MVRANGE = sequence.EXTENDED_MV ? reader.ReadVLC(kMvRanges) : 0;
  if (type == kI || type == kP) sequence.RESPIC = sequence.MULTIRES ? reader.GetBits(2) : 0;
}

// SMPTE 421M 7.1.1 and 9.1.1. This ends within two bytes, before any emulation-prevention byte.
void ReadAdvancedPicture(ByteSpan frame, const ZEVVC1AdvancedSequence& sequence, ZEVVC1Picture& picture) {
  BitParser reader(frame);
  picture.FCM = ZEV_VC1_PROGRESSIVE;
  if (sequence.INTERLACE) picture.FCM = static_cast<ZEV_VC1_FRAME_CODING_MODE>(reader.ReadVLC(kFrameCodingModes));

  if (picture.FCM == ZEV_VC1_FIELD_INTERLACE) {
    std::ranges::copy(kFieldTypes[reader.GetBits(3)], picture.types);
  } else {
    std::ranges::fill(picture.types, static_cast<ZEV_VC1_PICTURE_TYPE>(reader.ReadVLC(kAdvancedTypes)));
  }
  if (sequence.TFCNTRFLAG) reader.SkipBits(8);  // TFCNTR

  if (!sequence.INTERLACE || sequence.PSF) {
    picture.RPTFRM = sequence.PULLDOWN ? reader.GetBits(2) : 0;
  } else {
    picture.TFF = !sequence.PULLDOWN || reader.GetFlag();
    picture.RFF = sequence.PULLDOWN && reader.GetFlag();
  }
}

// A skipped picture repeats its reference, so it stands where a P picture stands. A pair of fields of which the
// first is a P field predicts from before it, as a P frame does.
AnchorCount::Picture AnchorKindOf(const ZEVVC1Picture& picture) {
  const ZEV_VC1_PICTURE_TYPE first = picture.types[0];
  const ZEV_VC1_PICTURE_TYPE second = picture.FCM == ZEV_VC1_FIELD_INTERLACE ? picture.types[1] : first;
  if (first == ZEV_VC1_PICTURE_B || second == ZEV_VC1_PICTURE_B) return AnchorCount::Picture::Bidirectional;
  if (first == ZEV_VC1_PICTURE_BI) return AnchorCount::Picture::Still;
  return first == ZEV_VC1_PICTURE_I ? AnchorCount::Picture::Intra : AnchorCount::Picture::Predicted;
}

}  // namespace zev::vc1
