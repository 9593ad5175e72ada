// The 64-bit FNV-1a hash, fed in pieces: the key of a compute program, and the digest of a cached binary. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zev {

class Fnv1a64 {
 public:
  Fnv1a64& Add(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) m_value = (m_value ^ byte) * kPrime;
    return *this;
  }

  Fnv1a64& Add(std::string_view text) { return Add({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }

  uint64_t Value() const { return m_value; }

 private:
  static constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325;
  static constexpr uint64_t kPrime = 0x100000001b3;

  uint64_t m_value = kOffsetBasis;
};

}  // namespace zev
