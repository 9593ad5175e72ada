// The device of system memory, and the copy engine of last resort between mappings of any two surfaces. Any thread.
#pragma once

#include "devices/device_impl.h"
#include "devices/host/block_allocator.h"

namespace zev {

// FillBuffer, ZeroBuffer and InteropSurface keep the base's ZEV_NOT_SUPPORTED. The base's queue
// calls, which just succeed, fit too, as no work is left pending.
class ZEVDeviceHostImpl final : public ZEVDeviceImpl_T<ZEVDeviceHost> {
 public:
  // The pool limit starts at 0, and nothing in this class reads it.
  explicit ZEVDeviceHostImpl(ZEVContextEx* pContext) : ZEVDeviceImpl_T(ZEV_MEMORY_HOST, 0, pContext) {}

  ZEV_RESULT ZEV_CALL AllocBuffer(size_t size, void** ppMemory) override;
  ZEV_RESULT ZEV_CALL AttachInnerBuffer(size_t size, void* pMemory) override;
  // Unless attached is true, pMemory must come from AllocBuffer of this same device, since the
  // allocator reads a header in front of it.
  ZEV_RESULT ZEV_CALL ReleaseBuffer(void* pMemory, bool attached) override;
  ZEV_RESULT ZEV_CALL CopyBuffer(void* pDst, size_t dstOffset, void* pSrc, size_t srcOffset, size_t size) override;
  ZEV_RESULT ZEV_CALL CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size,
                                       bool blocking) override;
  ZEV_RESULT ZEV_CALL CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                         bool blocking) override;

  ZEV_RESULT ZEV_CALL CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                    ZEVSurfaceData* pSurfaceData) override;
  // The record points into pData without owning it, so that memory must outlast every use of the
  // surface.
  ZEV_RESULT ZEV_CALL AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t hPitch,
                                         void* pData, ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) override;
  // Works on plane addresses alone, so both records must hold memory the CPU can reach. They may
  // describe the same surface.
  ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                        int32_t srcX, int32_t srcY, int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool read, bool write, ResourceHolder** ppHolder) override;

 private:
  ZEV_RESULT CopyBytes(void* pDst, size_t dstOffset, const void* pSrc, size_t srcOffset, size_t size);

  // Brings its own lock, so allocating and releasing do not take the device lock.
  HostBlockAllocator m_blocks;
};

// Hands out one reference.
ZEV_RESULT ZEVCreateDeviceHost(ZEVContextEx* pContext, ZEVDevice** ppDevice) noexcept;

}  // namespace zev
