// Reads fixed-length fields and table-driven codes, most significant bit first. Plain C++; one thread at a time.
//
// A read past the end gives zero bits and fails the reader. The failure sticks, so a caller reads a whole syntax
// structure and asks Ok() once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "parsers/bitstream/byte_span.h"

namespace zev {

struct VLCRow {
  uint32_t code;  // right-aligned
  uint8_t length;
  uint32_t value;
};

// The rows in the order in which they are tried.
using VLCTable = std::span<const VLCRow>;

class BitParser {
 public:
  static constexpr uint32_t kInvalidCode = 0xFFFFFFFF;

  BitParser() = default;
  explicit BitParser(ByteSpan data) : m_data(data) {}

  bool Ok() const { return m_ok; }
  // For a value that was there to read but that the standard forbids.
  void Fail() { m_ok = false; }

  // The next `count` bits, 0 to 32, without consuming them.
  uint32_t PeekBits(uint32_t count) const {
    constexpr size_t kWindowBytes = 5;  // 32 bits from any bit offset
    const size_t first = GetPosition();
    uint64_t window = 0;
    for (size_t i = first; i < first + kWindowBytes; ++i) window = window << 8 | (i < m_data.size() ? m_data[i] : 0);
    return (window >> (8 * kWindowBytes - m_bitPosition % 8 - count)) & ((uint64_t{1} << count) - 1);
  }

  void SkipBits(uint64_t count) {
    if (count > BitsLeft()) Fail();
    m_bitPosition += std::min(count, BitsLeft());
  }

  uint32_t GetBits(uint32_t count) {
    const uint32_t value = PeekBits(count);
    SkipBits(count);
    return value;
  }

  // A value outside the range fails the reader and comes back as `min`, so it is always safe to use.
  uint32_t GetBits(uint32_t count, uint32_t min, uint32_t max) { return InRange(GetBits(count), min, max); }

  bool GetFlag() { return GetBits(1) != 0; }
  uint8_t ReadByte() { return static_cast<uint8_t>(GetBits(8)); }

  // The value of the first row that matches; otherwise kInvalidCode, with nothing consumed.
  uint32_t ReadVLC(VLCTable table) {
    for (const VLCRow& row : table) {
      if (PeekBits(row.length) != row.code) continue;
      SkipBits(row.length);
      return row.value;
    }
    return kInvalidCode;
  }

  bool IsEnd() const { return BitsLeft() == 0; }
  uint64_t BitsLeft() const { return uint64_t{m_data.size()} * 8 - m_bitPosition; }
  uint64_t BitPosition() const { return m_bitPosition; }
  // The index of the byte that holds the next bit.
  size_t GetPosition() const { return static_cast<size_t>(m_bitPosition / 8); }

 protected:
  template <typename T>
  T InRange(T value, T min, T max) {
    if (value >= min && value <= max) return value;
    Fail();
    return min;
  }

  ByteSpan Data() const { return m_data; }

 private:
  ByteSpan m_data;
  uint64_t m_bitPosition = 0;
  bool m_ok = true;
};

}  // namespace zev
