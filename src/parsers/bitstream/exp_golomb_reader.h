// The syntax reader of H.264 and H.265, over an RBSP without emulation-prevention bytes. Plain C++; one thread at a
// time.
//
// Every read states its legal range. A value outside it, like a read past the end, fails the reader for good, and a
// failed reader answers the legal value nearest to zero: whatever comes back is safe as an index or a count, and loops
// end. The caller asks Ok() once, before it keeps anything.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "parsers/bitstream/bit_parser.h"

namespace zev {

// Ceil(Log2(value)), the width of a field that tells `value` things apart.
constexpr uint32_t CeilLog2(uint32_t value) { return value > 1 ? std::bit_width(value - 1) : 0; }

class ExpGolombReader : private BitParser {
 public:
  // The widest ranges that ue(v) and se(v) have.
  static constexpr uint32_t kMaxUE = std::numeric_limits<uint32_t>::max() - 1;
  static constexpr int32_t kMaxSE = std::numeric_limits<int32_t>::max();

  explicit ExpGolombReader(ByteSpan rbsp) : BitParser(rbsp) {}

  using BitParser::BitPosition;
  using BitParser::BitsLeft;
  using BitParser::Fail;
  using BitParser::Ok;
  using BitParser::SkipBits;

  // u(n), for n up to 32
  uint32_t ReadBits(uint32_t count) { return ReadBits(count, 0, std::numeric_limits<uint32_t>::max()); }
  uint32_t ReadBits(uint32_t count, uint32_t min, uint32_t max) { return Checked(GetBits(count), min, max); }
  bool ReadFlag() { return ReadBits(1) != 0; }

  uint32_t ReadUE(uint32_t min, uint32_t max);
  int32_t ReadSE(int32_t min, int32_t max);
  // Passes over a ue(v) or se(v) element that nothing uses.
  void SkipExpGolomb() { ReadCodeNum(); }

  // more_rbsp_data() of H.264 7.2: whether anything lies before the stop bit.
  bool MoreRbspData() const;

 private:
  uint32_t ReadCodeNum();

  template <typename T>
  T Checked(T value, T min, T max) {
    value = InRange(value, min, max);
    return Ok() ? value : std::max(min, std::min(T{0}, max));
  }
};

}  // namespace zev
