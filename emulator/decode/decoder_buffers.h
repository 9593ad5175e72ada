// The compressed buffers of one decoder, from getting and filling them to checking a submission. One caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "emulator/decode/profile_rules.h"

namespace zev::emulator {

// What the decode block reads of a buffer descriptor of either API.
struct BufferDescriptor {
  uint32_t type = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The submitted bytes by buffer type; they stay valid until that buffer is got again.
using SubmittedBytes = std::array<std::span<const uint8_t>, kBufferTypeCount>;

class DecoderBuffers {
 public:
  // Sets the room in the buffers that grow with the picture. Memory is taken when a buffer is first got.
  void SetPictureSize(uint32_t width, uint32_t height);

  HRESULT Get(std::string_view call, uint32_t type, void*& data, UINT& size);
  HRESULT Release(std::string_view call, uint32_t type);

  // Checks the descriptors against the buffers and the profile. Each buffer must be filled anew for the next picture.
  HRESULT Take(std::string_view call, const ProfileRules& rules, std::span<const BufferDescriptor> descriptors,
               SubmittedBytes& bytes);

 private:
  enum class State { Empty, Open, Filled };

  struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    State state = State::Empty;
  };

  std::array<Buffer, kBufferTypeCount> m_buffers;
};

}  // namespace zev::emulator
