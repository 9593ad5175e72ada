// An H.265 NAL unit and what its header says. Plain C++; no state.
#pragma once

#include <cstdint>

#include "parsers/bitstream/byte_span.h"

namespace zev::h265 {

// H.265 Table 7-1
enum class NalType : uint8_t {
  TrailN = 0,
  TrailR = 1,
  RadlN = 6,
  RadlR = 7,
  RaslN = 8,
  RaslR = 9,
  BlaWLp = 16,
  BlaNLp = 18,
  IdrWRadl = 19,
  IdrNLp = 20,
  Cra = 21,
  Vps = 32,
  Sps = 33,
  Pps = 34,
  AccessUnitDelimiter = 35,
  EndOfSequence = 36,
  EndOfBitstream = 37,
  PrefixSei = 39,
  SuffixSei = 40,
};

// A view into the input that holds at least a header (H.265 7.3.1.2).
struct NalUnit {
  static constexpr size_t kHeaderSize = 2;

  NalType Type() const { return static_cast<NalType>((bytes[0] >> 1) & 0x3F); }
  int32_t LayerId() const { return (bytes[0] & 1) << 5 | bytes[1] >> 3; }
  int32_t TemporalId() const { return (bytes[1] & 7) - 1; }
  ByteSpan Payload() const { return bytes.subspan(kHeaderSize); }

  bool IsSliceSegment() const { return Type() <= NalType::RaslR || IsIrap(); }
  bool IsIrap() const { return IsBetween(NalType::BlaWLp, NalType::Cra); }
  bool IsIdr() const { return IsBetween(NalType::IdrWRadl, NalType::IdrNLp); }
  bool IsRasl() const { return IsBetween(NalType::RaslN, NalType::RaslR); }
  bool IsLeading() const { return IsBetween(NalType::RadlN, NalType::RaslR); }
  bool IsSubLayerNonReference() const { return Type() < NalType::BlaWLp && static_cast<uint8_t>(Type()) % 2 == 0; }
  bool IsBetween(NalType first, NalType last) const { return Type() >= first && Type() <= last; }

  ByteSpan bytes;  // emulation prevention and trailing zeros included
};

}  // namespace zev::h265
