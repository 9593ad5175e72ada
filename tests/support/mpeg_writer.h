// Writes the MPEG-2 and MPEG-4 Part 2 units that no encoder at hand makes.
#pragma once

#include <string>
#include <string_view>

#include "support/bit_writer.h"

namespace zev::test {

inline Bytes StartCoded(uint8_t code, const BitWriter& payload = {}) { return Join({{0, 0, 1, code}, payload.Data()}); }

namespace mpeg2 {

inline constexpr int kTop = 1;
inline constexpr int kBottom = 2;
inline constexpr int kFrame = 3;

inline const Bytes kSlices = {0, 0, 1, 0x01, 0xA5, 0xA5, 0, 0, 1, 0x02, 0x5A};

inline Bytes SequenceHeader(int width = 64, int height = 48) {
  return StartCoded(0xB3, BitWriter().Bits(12, width).Bits(12, height).Bits(8, 0x13).Bits(32, 0xFFFFE018));
}

inline Bytes Extension(int identifier, std::string_view bits = "") {
  return StartCoded(0xB5, BitWriter().Bits(4, identifier).Code(bits));
}

inline Bytes SequenceExtension(const std::string& sizeExtensions = "00 00") {
  return Extension(1, "01001000 0 01" + sizeExtensions + "000000000000 1 00000000 0 00 00000");
}

// `vectors` are the flags and f_codes of MPEG-1; MPEG-2 has constants there.
inline Bytes PictureHeader(char type, std::string_view vectors = "0111 0111") {
  const size_t codingType = std::string_view(" IPBD").find(type);
  return StartCoded(0x00, BitWriter().Bits(10, 5).Bits(3, codingType).Bits(16, 0xFFFF).Code(vectors));
}

// `flags` run from top_field_first to progressive_frame.
inline Bytes CodingExtension(int structure, std::string_view flags = "000000000") {
  return StartCoded(0xB5, BitWriter().Bits(4, 8).Bits(16, 0x1234).Bits(2, 2).Bits(2, structure).Code(flags).Code("0"));
}

inline Bytes CodedPicture(char type, int structure = kFrame) {
  return Join({PictureHeader(type), CodingExtension(structure), kSlices});
}

// A closed GOP's leading B pictures predict backward only.
inline Bytes GroupHeader(bool closed) {
  return StartCoded(0xB8, BitWriter().Code("0 00000 000000 1 000000 000000").Flag(closed).Code("0"));
}

}  // namespace mpeg2

namespace mpeg4 {

// The header in pieces, each as the standard prints its bits.
struct Vol {
  std::string identity = "0 00000001 0";
  std::string aspectRatio = "0001";
  std::string control = "0";
  std::string shape = "00";
  std::string timing = "1 0000000000011110 1 0";  // 30 ticks a second
  std::string size = "1 0000001000000 1 0000000110000 1";
  std::string interlaced = "0";
  std::string obmcDisable = "1";
  std::string sprite = "0";
  std::string precision = "0";
  std::string quantisation = "0";
  std::string tools = "1 1 0";
  std::string scalability = "0";

  Bytes Write() const {
    return StartCoded(0x20, BitWriter().Code(identity + aspectRatio + control + shape + timing + size + interlaced +
                                             obmcDisable + sprite + precision + quantisation + tools + scalability));
  }
};

// For the timing of the default VOL.
inline Bytes Vop(char type, int ticks = 0, int seconds = 0, bool coded = true) {
  BitWriter bits;
  bits.Bits(2, std::string_view("IPBS").find(type)).Code(std::string(seconds, '1') + "0 1").Bits(5, ticks).Code("1");
  return StartCoded(0xB6, coded ? bits.Flag(true).Bits(24, 0xA5A5A5) : bits.Flag(false));
}

// A closed group's leading B-VOPs predict backward only.
inline Bytes GroupOfVop(int hours, int minutes, int seconds, bool closed = false) {
  BitWriter bits;
  bits.Bits(5, hours).Bits(6, minutes).Code("1").Bits(6, seconds);
  return StartCoded(0xB3, bits.Flag(closed).Code("0 0111"));
}

}  // namespace mpeg4
}  // namespace zev::test
