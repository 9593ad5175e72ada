/*
 * Keeps buffers and surfaces in ordinary process memory and copies between them on the CPU, so a
 * copy is finished when its call returns. CreateSurface and AttachInnerSurface both go through
 * LayOut, which places and checks the planes, and then Layout::Describe, which turns the offsets
 * into addresses. Owned memory is drawn from m_blocks and goes back there through ReleaseBuffer.
 * Region copies and mappings share PixelAddress to find their first pixel in each plane.
 */
#include "devices/host/device_host_impl.h"

#include <cstring>
#include <functional>
#include <optional>

#include "base/check.h"
#include "base/math.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDeviceHostImpl";

// Both count pixels, not bytes. A surface of 1920x1080 is laid out as 2048x1088, and its record
// carries the padded size.
constexpr int32_t kWidthAlignment = 256;
constexpr int32_t kHeightAlignment = 16;

// Planes that follow each other in one block of memory.
struct Layout {
  // Leaves the record's device to the caller.
  void Describe(void* pMemory, ZEVSurfaceData* pSurfaceData) const {
    *pSurfaceData = planes;
    for (int32_t i = 0; i < ZEVSurfaceGetPlanesCount(planes.format); ++i) {
      pSurfaceData->native[i] = static_cast<uint8_t*>(pMemory) + offsets[i];
    }
  }

  // Format, plane sizes and pitches. The addresses are filled in only by Describe, once the memory
  // is known.
  ZEVSurfaceData planes;
  std::array<size_t, ZEVSurfaceData::kMaxPlanes> offsets{};
  size_t size = 0;
};

// A pitch of 0 stands for rows without padding. Answers nothing for a negative size, for rows that overlap, and for a
// surface of 2 GB or more: below that, nobody's 32-bit offsets can wrap.
std::optional<Layout> LayOut(ZEV_SURFACE_FORMAT format, int64_t width, int64_t height, int32_t hPitch) {
  // Sizes arrive as 64 bits so that one rounded up beyond the 32-bit range is caught before the
  // casts below narrow it: a width of 2147483647 aligned to 256 is 2147483648.
  if (width < 0 || width >= INT32_MAX || height < 0 || height >= INT32_MAX || hPitch < 0) return std::nullopt;

  Layout layout;
  ZEVSurfaceData& planes = layout.planes;
  planes.format = format;
  for (int32_t i = 0; i < ZEVSurfaceGetPlanesCount(format); ++i) {
    planes.pPlanesWidth[i] = ZEVSurfaceGetPlaneWidth(format, static_cast<int32_t>(width), i);
    planes.pPlanesHeight[i] = ZEVSurfaceGetPlaneHeight(format, static_cast<int32_t>(height), i);
    // Checked by itself, since a single row can overflow: 536870912 pixels of 4 bytes make 2^31
    // bytes.
    const auto rowSize = CheckedMultiply<int32_t>(planes.pPlanesWidth[i], ZEVSurfaceGetPlanePixelSize(format, i));
    if (!rowSize) return std::nullopt;

    planes.pitch[i] = hPitch != 0 ? ZEVSurfaceGetPlaneHPitch(format, hPitch, i) : *rowSize;
    // Two 31-bit factors cannot overflow 64 bits, so the limit is tested on the true sum. With one
    // byte per pixel at 2048x1088, plane 0 ends at 2228224, and that is where plane 1 starts.
    const int64_t end = static_cast<int64_t>(layout.size) + int64_t{planes.pitch[i]} * planes.pPlanesHeight[i];
    if (planes.pitch[i] < *rowSize || end > INT32_MAX) return std::nullopt;
    layout.offsets[i] = layout.size;
    layout.size = static_cast<size_t>(end);
  }
  return layout;
}

// The address in one plane of the surface's pixel (x, y).
uint8_t* PixelAddress(const ZEVSurfaceData& surface, int32_t plane, int32_t x, int32_t y) {
  // Coordinates are scaled to the plane by the same functions that size it. In a half-size plane
  // of 2-byte pixels, (64, 32) becomes row 16 and column 32, which is 16 pitches plus 64 bytes
  // from the plane's start.
  return static_cast<uint8_t*>(surface.native[plane]) +
         ptrdiff_t{surface.RowPitch(plane)} * ZEVSurfaceGetPlaneHeight(surface.format, y, plane) +
         ptrdiff_t{ZEVSurfaceGetPlanePixelSize(surface.format, plane)} *
             ZEVSurfaceGetPlaneWidth(surface.format, x, plane);
}

// Both may lie in one surface, so a row is read before it is overwritten.
void CopyRows(uint8_t* pDst, ptrdiff_t dstPitch, const uint8_t* pSrc, ptrdiff_t srcPitch, size_t rowSize,
              int32_t rows) {
  // memmove covers an overlap within a row, and the order of rows covers the rest. Moving rows 0-9
  // to 2-11 from the top would overwrite row 2 before it was read, so a destination that starts
  // inside the source is filled from the last row up. std::less orders even pointers into
  // unrelated blocks, which the plain operator does not promise.
  const bool upwards = dstPitch == srcPitch && std::less<>()(pSrc, pDst) && std::less<>()(pDst, pSrc + srcPitch * rows);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t row = upwards ? rows - 1 - i : i;
    std::memmove(pDst + dstPitch * row, pSrc + srcPitch * row, rowSize);
  }
}

}  // namespace

ZEV_RESULT ZEVDeviceHostImpl::AllocBuffer(size_t size, void** ppMemory) {
  const TimedOperation timed(this, "AllocBuffer");
  ZEV_CHECK(size != 0, ZEV_INVALID_ARG, L"Alloc() - size cannot be 0");
  ZEV_CHECK(ppMemory != nullptr, ZEV_INVALID_ARG, L"Alloc() - ppBuffer cannot be 0");
  void* pMemory = m_blocks.Allocate(size);
  ZEV_CHECK(pMemory != nullptr, ZEV_OUT_OF_MEMORY, L"AllocBuffer() - no memory");
  *ppMemory = pMemory;
  return ZEV_OK;
}

// Takes no ownership and records nothing, so the size is not needed.
ZEV_RESULT ZEVDeviceHostImpl::AttachInnerBuffer(size_t /*size*/, void* pMemory) {
  const TimedOperation timed(this, "AttachInnerBuffer");
  ZEV_CHECK_POINTER(pMemory);
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceHostImpl::ReleaseBuffer(void* pMemory, bool attached) {
  // Attached memory has no allocator header in front of it and must never reach m_blocks.
  if (attached) return ZEV_OK;
  const TimedOperation timed(this, "ReleaseBuffer");
  ZEV_CHECK_POINTER(pMemory);
  m_blocks.Release(pMemory);
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceHostImpl::CopyBuffer(void* pDst, size_t dstOffset, void* pSrc, size_t srcOffset, size_t size) {
  return CopyBytes(pDst, dstOffset, pSrc, srcOffset, size);
}

ZEV_RESULT ZEVDeviceHostImpl::CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size,
                                               bool /*blocking*/) {
  return CopyBytes(pHostDst, 0, pSrc, srcOffset, size);
}

ZEV_RESULT ZEVDeviceHostImpl::CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                                 bool /*blocking*/) {
  return CopyBytes(pDst, dstOffset, pHostSrc, 0, size);
}

// Serves all three buffer copies. The ranges may overlap, but only null is checked: the caller
// answers for offsets and size.
ZEV_RESULT ZEVDeviceHostImpl::CopyBytes(void* pDst, size_t dstOffset, const void* pSrc, size_t srcOffset, size_t size) {
  const TimedOperation timed(this, "CopyBuffer");
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(pSrc);
  std::memmove(static_cast<uint8_t*>(pDst) + dstOffset, static_cast<const uint8_t*>(pSrc) + srcOffset, size);
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceHostImpl::CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                            ZEVSurfaceData* pSurfaceData) {
  const TimedOperation timed(this, "CreateSurface");
  ZEV_CHECK_POINTER(pSurfaceData);
  // Must come before the rounding, which would lift a small negative size such as -5 to 0.
  ZEV_CHECK(width >= 0 && height >= 0, ZEV_INVALID_ARG);
  const std::optional<Layout> layout =
      LayOut(format, AlignUp<int64_t>(width, kWidthAlignment), AlignUp<int64_t>(height, kHeightAlignment), 0);
  ZEV_CHECK(layout, ZEV_INVALID_ARG, L"CreateSurface() - %dx%d is too large", width, height);

  void* pMemory = nullptr;
  // An empty surface or a format without planes has size 0 and is refused by AllocBuffer. The
  // caller's record is still untouched at this point.
  ZEV_CHECK_RESULT(AllocBuffer(layout->size, &pMemory), L"AllocBuffer(totalSize, (void**)&pMem)");
  layout->Describe(pMemory, pSurfaceData);
  // Set after Describe, which overwrites the whole record.
  pSurfaceData->pDevice = this;
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceHostImpl::AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                 int32_t hPitch, void* pData, ZEVSurfaceData* pSurfaceData) {
  const TimedOperation timed(this, "AdjustInnerSurface");
  ZEV_CHECK_POINTER(pData);
  ZEV_CHECK_POINTER(pSurfaceData);
  // CreateSurface gets this refusal from AllocBuffer. Here nothing is allocated, and LayOut
  // accepts a format without planes.
  ZEV_CHECK(ZEVSurfaceGetPlanesCount(format) > 0, ZEV_INVALID_ARG);
  // The memory already has its shape, so the caller's size is used without alignment.
  const std::optional<Layout> layout = LayOut(format, width, height, hPitch);
  ZEV_CHECK(layout, ZEV_INVALID_ARG, L"AttachInnerSurface() - no surface is %dx%d with pitch %d", width, height,
            hPitch);

  layout->Describe(pData, pSurfaceData);
  pSurfaceData->pDevice = this;
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceHostImpl::ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) {
  // Declared before the timer so that it is let go after it: the timer's destructor may still need
  // this device's counter.
  const ZEVDevicePtr pSelf(this);  // the record may hold the last reference
  const TimedOperation timed(this, "ReleaseSurface");
  ZEV_CHECK_POINTER(pSurfaceData);
  // All planes share one block that starts at plane 0, so one release frees them. The address must
  // be the one CreateSurface stored; a view from MapSurfaceToHost may start further in.
  if (origin == ZEV_SURFACE_ORIGIN_ALLOCATED && ZEVSurfaceGetPlanesCount(pSurfaceData->format) > 0) {
    ReleaseBuffer(pSurfaceData->native[0], false);
  }
  pSurfaceData->Reset();
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceHostImpl::CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                                int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  const TimedOperation timed(this, "CopySurfaceRegion");
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(pSrc);
  const ZEV_SURFACE_FORMAT format = pDst->format;
  // Nothing is converted, so the formats must match. An empty region is an error here, not a copy
  // of nothing.
  if (width == 0 || height == 0 || pSrc->format != format || !pDst->Contains(dstX, dstY, width, height) ||
      !pSrc->Contains(srcX, srcY, width, height)) {
    return ZEV_INVALID_ARG;
  }

  for (int32_t i = 0; i < ZEVSurfaceGetPlanesCount(format); ++i) {
    const size_t pixelSize = ZEVSurfaceGetPlanePixelSize(format, i);
    CopyRows(PixelAddress(*pDst, i, dstX, dstY), pDst->RowPitch(i), PixelAddress(*pSrc, i, srcX, srcY),
             pSrc->RowPitch(i), pixelSize * ZEVSurfaceGetPlaneWidth(format, width, i),
             ZEVSurfaceGetPlaneHeight(format, height, i));
  }
  return ZEV_OK;
}

// The view is the memory itself: there is nothing to read, to write back or to hold.
ZEV_RESULT ZEVDeviceHostImpl::MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y,
                                               int32_t width, int32_t height, bool /*read*/, bool /*write*/,
                                               ResourceHolder** /*ppHolder*/) {
  const TimedOperation timed(this, "MapSurfaceToHost");
  ZEV_CHECK_POINTER(pSrc);
  ZEV_CHECK_POINTER(pDst);
  if (!pSrc->Contains(x, y, width, height)) return ZEV_INVALID_ARG;

  *pDst = *pSrc;
  // Only the addresses move to (x, y). Pitches and plane sizes stay those of the source.
  for (int32_t i = 0; i < ZEVSurfaceGetPlanesCount(pSrc->format); ++i) pDst->native[i] = PixelAddress(*pSrc, i, x, y);
  // Goes through the uncounted context, which must therefore still be alive.
  pDst->pDevice = GetContext()->GetDeviceHost();
  return ZEV_OK;
}

// Construction may throw, for instance when the allocator reserves its list. The catch turns that
// into a result, and *ppDevice stays null.
ZEV_RESULT ZEVCreateDeviceHost(ZEVContextEx* pContext, ZEVDevice** ppDevice) noexcept try {
  ZEV_CHECK_POINTER(pContext);
  ZEV_CHECK_POINTER(ppDevice);
  *ppDevice = nullptr;
  *ppDevice = ZEVMakeObject<ZEVDeviceHostImpl>(pContext).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
