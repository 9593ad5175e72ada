// How a Direct3D surface or texture appears in a surface record, and which regions of it a GPU can copy. Any thread.
#pragma once

#include <unknwn.h>

#include <array>
#include <cstdint>

#include "zev/surface_data.h"
#include "zev/types.h"

namespace zev {

// The size in a description of a surface or texture.
template <typename Desc>
constexpr ZEVSize SizeOf(const Desc& desc) {
  return {static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
}

inline bool IsOnMemoryType(const ZEVSurfaceData& data, ZEV_MEMORY_TYPE type) {
  return data.pDevice != nullptr && data.pDevice->GetType() == type;
}

// Fills the record of a native object of that size. The record holds the device, but no reference to the object.
void DescribeNativeSurface(ZEVDevice* pDevice, IUnknown* pNative, ZEV_SURFACE_FORMAT format, ZEVSize size,
                           ZEVSurfaceData* pData) noexcept;

// The same for a surface that stays its owner's: the record takes a reference, which ReleaseSurface drops.
void DescribeAttachedSurface(ZEVDevice* pDevice, IUnknown* pNative, ZEV_SURFACE_FORMAT format, ZEVSize size,
                             ZEVSurfaceData* pData) noexcept;

// Fills `pView` as another device's surface `source`, opened as `pNative`. The holder keeps `dependencies` alive and
// releases them in their order. Throws std::bad_alloc before it has changed anything.
void DescribeInteropView(ZEVDevice* pDevice, IUnknown* pNative, const ZEVSurfaceData& source,
                         const std::array<IUnknown*, 3>& dependencies, ZEVSurfaceData* pView,
                         ZEVDevice::ResourceHolder** ppHolder);

// Locked or mapped pixels. The planes follow each other.
struct MappedPixels {
  void* pBits;
  int32_t pitch;
};

// Fills `pView` as a host surface over the mapped `source`, whose planes start at `origin`.
void DescribeHostView(ZEVDevice* pHostDevice, const ZEVSurfaceData& source, MappedPixels pixels, ZEVPoint origin,
                      ZEVSurfaceData* pView) noexcept;

// One side of a copy: where the region starts, in a native object of which size.
struct CopySide {
  ZEVPoint origin;
  ZEVSize nativeSize;
};

struct CopyRects {
  ZEVRect dst;
  ZEVRect src;
};

// Rounds a region as the host device does, since Direct3D copies whole chroma blocks only. ZEV_INVALID_ARG when it is
// empty, negative or does not fit; ZEV_NOT_SUPPORTED when it still splits a block, which only the host can do.
ZEV_RESULT PlanCopy(ZEV_SURFACE_FORMAT format, const CopySide& dst, const CopySide& src, ZEVSize size,
                    CopyRects* pRects) noexcept;

}  // namespace zev
