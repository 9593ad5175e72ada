// NAL units as they lie in an Annex B byte stream, and the way from one to its RBSP. Plain C++; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "parsers/bitstream/byte_span.h"
#include "parsers/bitstream/exp_golomb_reader.h"

namespace zev::h264 {

inline constexpr uint8_t kLongStartCode[] = {0, 0, 0, 1};

// H.264 Table 7-1
enum class NalType : uint8_t {
  Unspecified = 0,
  Slice = 1,
  PartitionA = 2,
  PartitionB = 3,
  PartitionC = 4,
  IdrSlice = 5,
  Sei = 6,
  Sps = 7,
  Pps = 8,
  AccessUnitDelimiter = 9,
  FillerData = 12,
  Prefix = 14,
  SubsetSps = 15,
  SliceExtension = 20,
  DependentViewDelimiter = 24,  // not in the standard: stereo discs put it before the second view
};

// A view into the input; never empty.
struct NalUnit {
  NalType Type() const { return static_cast<NalType>(bytes[0] & 0x1F); }
  int32_t RefIdc() const { return (bytes[0] >> 5) & 3; }
  ByteSpan Payload() const { return bytes.subspan(1); }

  ByteSpan bytes;  // from the header byte on, emulation prevention included
};

// Takes the next unit off the front of a byte stream, passing over empty ones. Nothing at the stream's end.
std::optional<NalUnit> ReadAnnexBNalu(ByteSpan& rest);

// The whole payload without emulation prevention, in the unit itself or in `scratch`. Empty when that is invalid.
ByteSpan ReadRbsp(const NalUnit& unit, std::vector<uint8_t>& scratch);

// How many bytes of the payload hold its first `rbspSize` bytes of RBSP. Nothing, with a report, when emulation
// prevention among them is invalid.
std::optional<size_t> EscapedSize(const NalUnit& unit, size_t rbspSize);

// What the parser uses of H.264 H.7.3.1.1.
struct MvcNalHeader {
  bool non_idr_flag;
  int32_t view_id;
};

// Nothing when the extension is cut short, or is that of scalable coding.
std::optional<MvcNalHeader> ReadMvcNalUnitHeader(ExpGolombReader& reader);

}  // namespace zev::h264
