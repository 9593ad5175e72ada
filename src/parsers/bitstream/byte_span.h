// A view of stream bytes. Plain C++.
#pragma once

#include <cstdint>
#include <span>

namespace zev {

using ByteSpan = std::span<const uint8_t>;

// The big-endian number in up to four bytes.
constexpr uint32_t ReadBigEndian(ByteSpan bytes) {
  uint32_t value = 0;
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

}  // namespace zev
