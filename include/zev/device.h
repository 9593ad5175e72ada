// A device is the back end of one memory type: data objects never touch native memory themselves, they ask their
// device. Any thread; an operation that touches shared native state protects itself.
#pragma once

#include "zev/interface.h"
#include "zev/memory_type.h"
#include "zev/surface_format.h"

namespace zev {

struct ZEVSurfaceData;

// How a surface's memory came to be, and so how it is given back.
enum ZEV_SURFACE_ORIGIN : int32_t {
  ZEV_SURFACE_ORIGIN_ALLOCATED = 0,  // by CreateSurface
  ZEV_SURFACE_ORIGIN_ATTACHED = 1,   // by AttachInnerSurface
  ZEV_SURFACE_ORIGIN_INTEROPED = 2,  // by InteropSurface
};

// ZEV_NOT_SUPPORTED from an operation only says that this device cannot do it; the caller may try another way.
class ZEVDevice : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0x0F479D3D, 0xEBEE, 0x4CFB, {0x9B, 0x8D, 0x67, 0xBB, 0x53, 0xDE, 0xE1, 0xA0}};

  // Keeps an interop view or a host mapping valid. The last release of a writable mapping's holder writes it back.
  // A device that needs none leaves the out pointer untouched.
  class ResourceHolder : public virtual ZEVInterface {
   public:
    static constexpr GUID kIID = {0x22F88365, 0xE41C, 0x4071, {0xB6, 0xAD, 0x34, 0x3E, 0x9B, 0xA6, 0x5A, 0xB6}};
  };

  // A release has no result, so the holder of a mapping whose write-back can fail answers this interface as well.
  class MappingHolder : public ResourceHolder {
   public:
    static constexpr GUID kIID = {0x6D1E8B52, 0x7A0C, 0x4F39, {0x9E, 0x64, 0xC2, 0xB7, 0x15, 0x3F, 0xA8, 0xD1}};

    // Does now, and once only, what the last release would do, and says whether the contents arrived.
    virtual ZEV_RESULT ZEV_CALL Unmap() = 0;
  };

  virtual ZEV_MEMORY_TYPE ZEV_CALL GetType() = 0;

  virtual ZEV_RESULT ZEV_CALL AllocBuffer(size_t size, void** ppMemory) = 0;
  virtual ZEV_RESULT ZEV_CALL AttachInnerBuffer(size_t size, void* pMemory) = 0;
  virtual ZEV_RESULT ZEV_CALL ReleaseBuffer(void* pMemory, bool attached) = 0;
  virtual ZEV_RESULT ZEV_CALL CopyBuffer(void* pDst, size_t dstOffset, void* pSrc, size_t srcOffset, size_t size) = 0;
  virtual ZEV_RESULT ZEV_CALL CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size,
                                               bool blocking) = 0;
  virtual ZEV_RESULT ZEV_CALL CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                                 bool blocking) = 0;
  virtual ZEV_RESULT ZEV_CALL FillBuffer(void* pDst, size_t dstOffset, size_t size, const void* pPattern,
                                         size_t patternSize) = 0;
  virtual ZEV_RESULT ZEV_CALL ZeroBuffer(void* pDst, size_t dstOffset, size_t size) = 0;

  // Fills a fresh record. The device may allocate more than was asked for.
  virtual ZEV_RESULT ZEV_CALL CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                            ZEVSurfaceData* pSurfaceData) = 0;

  // Describes memory that stays the caller's. A native object that describes itself overrules format and sizes.
  virtual ZEV_RESULT ZEV_CALL AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                 int32_t hPitch, void* pData, ZEVSurfaceData* pSurfaceData) = 0;

  // Resets the record, which may hold the last reference to this device.
  virtual ZEV_RESULT ZEV_CALL ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) = 0;

  // Copies between this device's own surfaces and interop views.
  virtual ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                                int32_t srcX, int32_t srcY, int32_t width, int32_t height) = 0;

  // Fills `pDst` as a host surface whose planes start at the region. Without `read`, whatever the caller does not
  // write is undefined afterwards, in the whole surface.
  virtual ZEV_RESULT ZEV_CALL MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y,
                                               int32_t width, int32_t height, bool read, bool write,
                                               ResourceHolder** ppHolder) = 0;

  // Opens another device's surface on this one, without a copy. ZEV_SURFACE_MUST_BE_SHARED: it could, had the surface
  // been created shareable. The view goes back through ReleaseSurface before the holder is released.
  virtual ZEV_RESULT ZEV_CALL InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool readOnly,
                                             ResourceHolder** ppHolder) = 0;

  // Returns when all queued work is complete.
  virtual ZEV_RESULT ZEV_CALL FinishQueue() = 0;

  // Submits queued work without waiting.
  virtual ZEV_RESULT ZEV_CALL FlushQueue() = 0;

  // A recursive lock for callers that use the native API themselves.
  virtual ZEV_RESULT ZEV_CALL Lock() = 0;
  virtual ZEV_RESULT ZEV_CALL Unlock() = 0;

  // How many free native surfaces a pooling device keeps for reuse.
  virtual ZEV_RESULT ZEV_CALL SetSurfacePoolLimit(uint32_t limit) = 0;
  virtual uint32_t ZEV_CALL GetSurfacePoolLimit() = 0;
};

// The device of system memory.
class ZEVDeviceHost : public virtual ZEVDevice {
 public:
  static constexpr GUID kIID = {0xB49B56AB, 0xE8AF, 0x4052, {0x90, 0x6D, 0x0C, 0xAD, 0xA2, 0xA0, 0xE0, 0xEE}};
};

using ZEVDevicePtr = ZEVInterfacePtr_T<ZEVDevice>;
using ZEVResourceHolderPtr = ZEVInterfacePtr_T<ZEVDevice::ResourceHolder>;

}  // namespace zev
