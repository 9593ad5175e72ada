#include "emulator/decode/decoder_buffers.h"

#include <algorithm>
#include <new>

#include "emulator/core/settings.h"
#include "emulator/ledger.h"

namespace zev::emulator {
namespace {

constexpr uint32_t kParameterBufferSize = 64U << 10;
constexpr uint32_t kMinDataBufferSize = 4U << 20;

HRESULT CheckSizes(std::string_view call, const ProfileRules& rules, const SubmittedBytes& bytes) {
  if (rules.pictureParametersSize != 0 && bytes[kPictureParameters].size() != rules.pictureParametersSize) {
    return Misuse(call, "picture parameters of the wrong size for the profile");
  }
  if (rules.matrixSize != 0 && bytes[kQuantisationMatrix].size() != rules.matrixSize) {
    return Misuse(call, "a quantisation matrix of the wrong size for the profile");
  }
  if (rules.sliceEntrySize != 0 && bytes[kSliceControl].size() % rules.sliceEntrySize != 0) {
    return Misuse(call, "slice control that is not a whole number of entries");
  }
  return S_OK;
}

}  // namespace

void DecoderBuffers::SetPictureSize(uint32_t width, uint32_t height) {
  const auto dataSize =
      static_cast<uint32_t>(std::clamp<uint64_t>(3ULL * width * height, kMinDataBufferSize, 1U << 28));
  for (Buffer& buffer : m_buffers) buffer.size = dataSize;
  m_buffers[kPictureParameters].size = kParameterBufferSize;
  m_buffers[kQuantisationMatrix].size = kParameterBufferSize;
  m_buffers[kSliceControl].size = kParameterBufferSize;
  m_buffers[kBitstream].size = LockSettings()->bitstreamBufferSize.value_or(dataSize);
}

HRESULT DecoderBuffers::Get(std::string_view call, uint32_t type, void*& data, UINT& size) try {
  if (type >= kBufferTypeCount) return Misuse(call, "an unknown buffer type");
  Buffer& buffer = m_buffers[type];
  if (buffer.state == State::Open) return Misuse(call, "the buffer was not released");
  if (buffer.bytes == nullptr) buffer.bytes = std::make_unique_for_overwrite<uint8_t[]>(buffer.size);
  buffer.state = State::Open;
  data = buffer.bytes.get();
  size = buffer.size;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DecoderBuffers::Release(std::string_view call, uint32_t type) {
  if (type >= kBufferTypeCount || m_buffers[type].state != State::Open) return Misuse(call, "the buffer is not held");
  m_buffers[type].state = State::Filled;
  return S_OK;
}

HRESULT DecoderBuffers::Take(std::string_view call, const ProfileRules& rules,
                             std::span<const BufferDescriptor> descriptors, SubmittedBytes& bytes) {
  uint32_t types = 0;
  for (const auto [type, offset, size] : descriptors) {
    if (type >= kBufferTypeCount || m_buffers[type].state != State::Filled) {
      return Misuse(call, "a buffer that is named twice, or was not filled and released for this picture");
    }
    Buffer& buffer = m_buffers[type];
    if (offset > buffer.size || size > buffer.size - offset) return Misuse(call, "more data than its buffer holds");
    buffer.state = State::Empty;
    bytes[type] = {buffer.bytes.get() + offset, size};
    types |= 1U << type;
  }
  if ((rules.requiredBuffers & ~types) != 0) return Misuse(call, "a buffer that the profile needs is missing");
  return CheckSizes(call, rules, bytes);
}

}  // namespace zev::emulator
