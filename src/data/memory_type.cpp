/*
 * Turns a memory type into a fixed wide-character name; a value without a case gives "UNKNOWN", so
 * the result is never null.
 */
#include "zev/memory_type.h"

namespace zev {

const wchar_t* ZEVGetMemoryTypeName(ZEV_MEMORY_TYPE type) noexcept {
  switch (type) {
    case ZEV_MEMORY_HOST: return L"HOST";
    case ZEV_MEMORY_DX9: return L"DX9";
    case ZEV_MEMORY_DX11: return L"DX11";
    case ZEV_MEMORY_OPENCL: return L"OPENCL";
    case ZEV_MEMORY_OPENGL: return L"OPENGL";
    case ZEV_MEMORY_PYN_DX9: return L"PYN_DX9";
    case ZEV_MEMORY_PYN_DX11: return L"PYN_DX11";
    default: return L"UNKNOWN";
  }
}

}  // namespace zev
