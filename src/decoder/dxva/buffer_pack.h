// Reads an input that brings the DXVA buffers of one picture ready-made. Plain C++; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "decoder/dxva/buffer_loader.h"

namespace zev::dxva {

using PackBuffers = std::array<ByteSpan, 5>;

// The pack's first buffers, one for each of `sizeFields`, which says which of the header's sizes is that buffer's.
// Nothing when the header or one of these buffers does not lie within the input.
std::optional<PackBuffers> SplitBufferPack(ByteSpan input, std::initializer_list<size_t> sizeFields);

// A structure from a buffer of any size and alignment; what the buffer lacks is zero.
template <typename T>
requires std::is_trivially_copyable_v<T> T StructureFrom(ByteSpan buffer) {
  T structure = {};
  if (!buffer.empty()) std::memcpy(&structure, buffer.data(), std::min(buffer.size(), sizeof(T)));
  return structure;
}

}  // namespace zev::dxva
