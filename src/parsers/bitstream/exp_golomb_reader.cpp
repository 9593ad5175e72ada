#include "parsers/bitstream/exp_golomb_reader.h"

#include "parsers/bitstream/start_codes.h"

namespace zev {

// H.264 9.1
uint32_t ExpGolombReader::ReadCodeNum() {
  const uint32_t leadingZeroBits = std::countl_zero(PeekBits(32));
  if (leadingZeroBits == 32) {
    Fail();
    return 0;
  }
  SkipBits(leadingZeroBits);
  return GetBits(leadingZeroBits + 1) - 1;
}

uint32_t ExpGolombReader::ReadUE(uint32_t min, uint32_t max) { return Checked(ReadCodeNum(), min, max); }

// H.264 9.1.1
int32_t ExpGolombReader::ReadSE(int32_t min, int32_t max) {
  const uint32_t codeNum = ReadCodeNum();
  const auto magnitude = static_cast<int32_t>(codeNum / 2 + codeNum % 2);
  return Checked(codeNum % 2 != 0 ? magnitude : -magnitude, min, max);
}

bool ExpGolombReader::MoreRbspData() const {
  const ByteSpan rbsp = TrimTrailingZeros(Data());
  if (!Ok() || rbsp.empty()) return false;
  const uint64_t stopBit = uint64_t{rbsp.size()} * 8 - 1 - std::countr_zero(rbsp.back());
  return BitPosition() < stopBit;
}

}  // namespace zev
