// Writes syntax elements, for the streams that no encoder at hand makes.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "support/files.h"

namespace zev::test {

class BitWriter;

// Writes a part of a syntax structure that a stream writer's options do not cover.
using Syntax = std::function<void(BitWriter&)>;

class BitWriter {
 public:
  BitWriter& Bits(int count, uint64_t value) {
    while (count-- > 0) Flag((value >> count) & 1);
    return *this;
  }

  // A code as the standards print it: "0001 01".
  BitWriter& Code(std::string_view bits) {
    for (const char bit : bits) {
      if (bit != ' ') Flag(bit == '1');
    }
    return *this;
  }

  BitWriter& Flag(bool value) {
    if (m_count % 8 == 0) m_bytes.push_back(0);
    m_bytes.back() |= value << (7 - m_count++ % 8);
    return *this;
  }

  BitWriter& UE(uint64_t value) {
    const int width = std::bit_width(value + 1);
    return Bits(width - 1, 0).Bits(width, value + 1);
  }

  BitWriter& SE(int64_t value) { return UE(value > 0 ? 2 * value - 1 : -2 * value); }

  // A flag that says whether the syntax is there, then the syntax.
  BitWriter& Optional(const Syntax& syntax) {
    Flag(syntax != nullptr);
    if (syntax) syntax(*this);
    return *this;
  }

  // A stop bit, then zeros up to the byte's end.
  BitWriter& TrailingBits() {
    Flag(true);
    m_count = m_bytes.size() * 8;
    return *this;
  }

  size_t BitCount() const { return m_count; }
  const Bytes& Data() const { return m_bytes; }

  // The bytes with an emulation-prevention byte wherever they could be taken for a start code.
  Bytes Escaped() const {
    Bytes escaped;
    int zeros = 0;
    for (const uint8_t byte : m_bytes) {
      if (zeros >= 2 && byte <= 3) {
        escaped.push_back(3);
        zeros = 0;
      }
      escaped.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return escaped;
  }

 private:
  Bytes m_bytes;
  size_t m_count = 0;
};

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The NAL unit with a length in place of its 4-byte start code.
inline Bytes Prefixed(int lengthSize, const Bytes& unit) {
  return Join({BitWriter().Bits(8 * lengthSize, unit.size() - 4).Data(), Bytes(unit.begin() + 4, unit.end())});
}

}  // namespace zev::test
