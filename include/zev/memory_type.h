// Where the memory of a data object lives. Plain C++; any thread.
#pragma once

#include <cstdint>

namespace zev {

enum ZEV_MEMORY_TYPE : int32_t {
  ZEV_MEMORY_UNKNOWN = 0,  // data without memory
  ZEV_MEMORY_HOST = 1,
  ZEV_MEMORY_DX9 = 2,
  ZEV_MEMORY_DX11 = 3,
  ZEV_MEMORY_OPENCL = 4,
  ZEV_MEMORY_OPENGL = 5,   // no device serves it
  ZEV_MEMORY_GRALLOC = 7,  // no device serves it
  ZEV_MEMORY_PYN_DX9 = 101,
  ZEV_MEMORY_PYN_DX11 = 102,
};

// The static name of the type, such as "DX11", or "UNKNOWN".
const wchar_t* ZEVGetMemoryTypeName(ZEV_MEMORY_TYPE type) noexcept;

}  // namespace zev
