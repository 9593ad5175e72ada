// The one operation through which a builder reaches the device: load this buffer. Plain C++; the submitting thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "parsers/bitstream/byte_span.h"
#include "zev/result.h"

namespace zev::dxva {

// The numbering that DXVA2 and Direct3D 11 share.
enum class BufferType : uint32_t {
  PictureParameters = 0,
  MacroblockControl = 1,  // also carries the MVC extension
  ResidualDifference = 2,
  DeblockingControl = 3,
  QuantizationMatrix = 4,
  SliceControl = 5,
  Bitstream = 6,
};

class BufferLoader {
 public:
  // Copies the bytes into the driver's buffer of that type and adds it to the picture's submission. Picture parameters,
  // matrices and slice control may be temporaries; every other buffer must lie in the builder's input.
  virtual bool Load(BufferType type, ByteSpan bytes) = 0;

 protected:
  ~BufferLoader() = default;
};

struct Buffer {
  BufferType type;
  ByteSpan bytes;
  BufferType tracedAs = type;  // a failure speaks of picture parameters, matrices, slice control, or else the bitstream
};

// The two wordings of "Could not load bitstream buffer" and its like.
enum class LoadTrace { Common, Direct3D11 };

// Loads the buffers in order. The first failure is traced and answers ZEV_FAIL.
ZEV_RESULT LoadBuffers(BufferLoader& loader, std::initializer_list<Buffer> buffers,
                       LoadTrace trace = LoadTrace::Common);

template <typename T>
requires std::is_trivially_copyable_v<T> ByteSpan BytesOf(const T* structures, size_t count) {
  return {reinterpret_cast<const uint8_t*>(structures), count * sizeof(T)};
}

template <typename T>
requires std::is_class_v<T> ByteSpan BytesOf(const T& structure) { return BytesOf(&structure, 1); }

}  // namespace zev::dxva
