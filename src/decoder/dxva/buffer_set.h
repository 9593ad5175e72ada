// The buffers that were loaded for the current picture. Plain C++; the submitting thread.
#pragma once

#include <span>
#include <vector>

#include "decoder/dxva/buffer_loader.h"
#include "zev/dxva_buffers.h"

namespace zev::dxva {

class BufferSet {
 public:
  struct Descriptor {
    BufferType type;
    uint32_t size;
  };

  static constexpr size_t kMaxBuffers = 10;

  void Clear();

  // Notes a buffer under the terms of BufferLoader::Load.
  void Add(BufferType type, ByteSpan bytes);

  // In the order of loading.
  std::span<const Descriptor> Descriptors() const { return m_descriptors; }

  // Writes the set in the form that callers see. Structures larger than their room there are cut.
  void Export(ZEV_CODEC_ID codecId, ZEVDXVABufferSet& set) const;

 private:
  std::vector<Descriptor> m_descriptors;
  std::vector<const uint8_t*> m_addresses;  // one for each descriptor
  std::vector<uint8_t> m_pictureParameters;
  std::vector<uint8_t> m_matrices;
  std::vector<uint8_t> m_sliceControl;
};

// WMV3 and VC-1 have no matrices, so their slice control takes that place in a ZEVDXVABufferSet.
constexpr bool SliceControlComesSecond(ZEV_CODEC_ID codecId) {
  return codecId == ZEV_CODEC_WMV3 || codecId == ZEV_CODEC_VC1;
}

}  // namespace zev::dxva
