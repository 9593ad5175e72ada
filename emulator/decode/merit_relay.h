// The driver's side of the output-protection handshake that a transform relays to prove its merit. One caller at a
// time. No cryptography is done: the answers only show that every pointer arrived in the right place and order.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zev::emulator {

class MeritRelay {
 public:
  static constexpr uint32_t kFunction = 0x800;

  HRESULT Step(std::string_view call, std::span<const uint8_t> input, std::span<uint8_t> output);

  enum class Phase : uint32_t { Open = 0, Measure = 1, Certify = 2, Finish = 3, Ask = 4, Answer = 7 };

 private:
  std::optional<Phase> m_lastPhase;
};

}  // namespace zev::emulator
