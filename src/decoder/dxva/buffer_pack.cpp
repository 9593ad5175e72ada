/*
 * Cuts a pack into its buffers without copying. They lie back to back after the header, and each
 * size is checked against what is left, so the results are views that last only as long as the
 * input.
 */
#include "decoder/dxva/buffer_pack.h"

#include "zev/dxva_buffers.h"

namespace zev::dxva {

std::optional<PackBuffers> SplitBufferPack(ByteSpan input, std::initializer_list<size_t> sizeFields) {
  if (input.size() < sizeof(ZEVDXVABufferPackHeader)) return std::nullopt;
  const auto header = StructureFrom<ZEVDXVABufferPackHeader>(input);
  ByteSpan rest = input.subspan(sizeof(header));
  PackBuffers buffers;
  size_t count = 0;
  for (const size_t field : sizeFields) {
    const uint32_t size = header.sizes[field];
    if (size > rest.size()) return std::nullopt;
    buffers.at(count++) = rest.first(size);
    rest = rest.subspan(size);
  }
  return buffers;
}

}  // namespace zev::dxva
