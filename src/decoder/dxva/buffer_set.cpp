/*
 * Records what was loaded for one picture so that it can be shown to callers. Parameters, matrices
 * and slice control are copied, since their bytes may be temporaries; the other buffers are kept
 * as addresses. An exported set therefore points into the input and is good only while that lives.
 */
#include "decoder/dxva/buffer_set.h"

#include <algorithm>
#include <cstring>

namespace zev::dxva {
namespace {

uint32_t CopyInto(std::span<uint8_t> room, ByteSpan bytes) {
  const size_t size = std::min(room.size(), bytes.size());
  std::copy_n(bytes.begin(), size, room.begin());
  return static_cast<uint32_t>(size);
}

}  // namespace

void BufferSet::Clear() {
  m_descriptors.clear();
  m_addresses.clear();
  m_pictureParameters.clear();
  m_matrices.clear();
  m_sliceControl.clear();
}

void BufferSet::Add(BufferType type, ByteSpan bytes) {
  m_addresses.push_back(bytes.data());
  m_descriptors.push_back({type, static_cast<uint32_t>(bytes.size())});
  // A later buffer of the same type replaces the copy, while the descriptors keep both.
  if (type == BufferType::PictureParameters) m_pictureParameters.assign(bytes.begin(), bytes.end());
  if (type == BufferType::QuantizationMatrix) m_matrices.assign(bytes.begin(), bytes.end());
  if (type == BufferType::SliceControl) m_sliceControl.assign(bytes.begin(), bytes.end());
}

void BufferSet::Export(ZEV_CODEC_ID codecId, ZEVDXVABufferSet& set) const {
  std::memset(&set, 0, sizeof(set));
  set.codecId = codecId;
  if (codecId == ZEV_CODEC_MJPEG) return;

  // These codecs export plain addresses and sizes in loading order. Buffers beyond the room in the
  // set are dropped.
  if (codecId == ZEV_CODEC_MPEG2_IDCT || codecId == ZEV_CODEC_WMV9_IDCT) {
    for (size_t i = 0; i < std::min(m_descriptors.size(), std::size(set.idct.data)); ++i) {
      set.idct.data[i] = m_addresses[i];
      set.idct.sizes[i] = m_descriptors[i].size;
    }
    return;
  }

  CopyInto(set.pictureParameters, m_pictureParameters);
  CopyInto(set.secondBuffer, m_matrices);
  // The size is what was copied, not what was loaded: 100 bytes cut to a room of 60 report 60.
  set.sliceControlSize = SliceControlComesSecond(codecId) ? CopyInto(set.secondBuffer, m_sliceControl)
                                                          : CopyInto(set.thirdBuffer, m_sliceControl);
  for (size_t i = 0; i < m_descriptors.size(); ++i) {
    if (m_descriptors[i].type == BufferType::Bitstream) {
      set.bitstream = m_addresses[i];
      set.bitstreamSize = m_descriptors[i].size;
    } else if (m_descriptors[i].type == BufferType::MacroblockControl) {
      set.extension = m_addresses[i];
      set.extensionSize = m_descriptors[i].size;
    }
  }
}

}  // namespace zev::dxva
