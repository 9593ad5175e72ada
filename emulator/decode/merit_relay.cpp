#include "emulator/decode/merit_relay.h"

#include <d3d9.h>
#include <opmapi.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "emulator/control.h"
#include "emulator/ledger.h"

namespace zev::emulator {
namespace {

using Phase = MeritRelay::Phase;

constexpr std::array<uint8_t, 4> kInput = {9, 0, 0, 0};
constexpr std::string_view kCertificate = "This certificate of the emulated graphics driver proves nothing.";

struct RelayBlock {
  uint32_t zero;
  Phase phase;
  ULONG* certificateLength;
  OPM_RANDOM_NUMBER* random;
  BYTE* certificate;
  const OPM_ENCRYPTED_INITIALIZATION_PARAMETERS* initialization;
  const OPM_GET_INFO_PARAMETERS* request;
  OPM_REQUESTED_INFORMATION* answer;
  std::array<uint32_t, 5> reserved;
};
static_assert(sizeof(RelayBlock) == (sizeof(void*) == 4 ? 52 : 80));

bool MayFollow(Phase phase, std::optional<Phase> last) {
  switch (phase) {
    case Phase::Open: return true;
    case Phase::Measure: return last == Phase::Open;
    case Phase::Certify: return last == Phase::Measure;
    // Whether and how often the session is finished is up to the transform's client.
    case Phase::Finish:
    case Phase::Ask: return last == Phase::Certify || last == Phase::Finish;
    case Phase::Answer: return last == Phase::Ask;
  }
  return false;
}

bool HasItsPointers(const RelayBlock& block) {
  switch (block.phase) {
    case Phase::Open: return true;
    case Phase::Measure: return block.certificateLength != nullptr;
    case Phase::Certify:
      return block.certificateLength != nullptr && *block.certificateLength >= kCertificate.size() &&
             block.random != nullptr && block.certificate != nullptr;
    case Phase::Finish: return block.initialization != nullptr;
    case Phase::Ask:
    case Phase::Answer: return block.request != nullptr && block.answer != nullptr;
  }
  return false;
}

void WriteAnswers(const RelayBlock& block) {
  if (block.phase == Phase::Measure) {
    *block.certificateLength = static_cast<ULONG>(kCertificate.size());
  } else if (block.phase == Phase::Certify) {
    std::ranges::fill(block.random->abRandomNumber, kMeritRandomByte);
    std::ranges::copy(MeritCertificate(), block.certificate);
  } else if (block.phase == Phase::Answer) {
    *block.answer = {};
    block.answer->cbRequestedInformationSize = sizeof(OPM_RANDOM_NUMBER);
    std::ranges::copy(block.request->rnRandomNumber.abRandomNumber, block.answer->abRequestedInformation);
  }
}

}  // namespace

HRESULT MeritRelay::Step(std::string_view call, std::span<const uint8_t> input, std::span<uint8_t> output) {
  if (!std::ranges::equal(input, kInput)) return Misuse(call, "the merit relay's input is not the 32-bit value 9");
  if (output.size() != sizeof(RelayBlock)) return Misuse(call, "the merit relay's block has the wrong size");
  RelayBlock block = {};
  std::memcpy(&block, output.data(), sizeof(block));
  Note("MeritRelay", {{"phase", block.phase}});

  if (block.zero != 0 || block.reserved != decltype(block.reserved){}) {
    return Misuse(call, "the merit relay's reserved fields are not zero");
  }
  if (!MayFollow(block.phase, m_lastPhase)) return Misuse(call, "a phase of the merit relay out of order");
  if (!HasItsPointers(block)) return Misuse(call, "a phase of the merit relay without its buffers");
  WriteAnswers(block);
  m_lastPhase = block.phase;
  return S_OK;
}

std::span<const uint8_t> MeritCertificate() {
  return {reinterpret_cast<const uint8_t*>(kCertificate.data()), kCertificate.size()};
}

}  // namespace zev::emulator
