/*
 * Fills surface records for Direct3D objects, for views of them on another device or in host
 * memory, and checks copy regions before a GPU gets them. The describing functions build on one
 * another: an interop view is an attached surface plus a holder, and an attached surface is a
 * native one plus a reference. PlanCopy rounds both sides of a copy first and tests for split
 * blocks afterwards. Nothing here keeps state between calls.
 */
#include "devices/d3d/native_surface.h"

#include <optional>

#include "base/com_ptr.h"
#include "base/interface_impl.h"

namespace zev {
namespace {

class InteropHolder final : public ZEVInterfaceImpl<ZEVDevice::ResourceHolder> {
 public:
  // Members of an array are destroyed last to first, so storing the objects in reverse releases
  // objects[0] first and objects[2] last.
  explicit InteropHolder(const std::array<IUnknown*, 3>& objects) : m_objects{objects[2], objects[1], objects[0]} {}

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDevice::ResourceHolder>(this, iid, ppInterface);
  }

 private:
  const std::array<ComPtr<IUnknown>, 3> m_objects;  // an array dies from its end
};

// The sum is taken in 64 bits because a start near INT32_MAX plus a length would overflow int32_t.
// With a limit of 10, start 4 and length 6 fit, start 5 and length 6 do not.
bool Fits(int32_t start, int32_t length, int32_t limit) {
  return start >= 0 && length > 0 && int64_t{start} + length <= limit;
}

std::optional<ZEVRect> RoundedRect(ZEV_SURFACE_FORMAT format, const CopySide& side, ZEVSize size) {
  // Rounding would turn -1 into 0.
  if (side.origin.x < 0 || side.origin.y < 0) return std::nullopt;

  const int32_t x = ZEVSurfaceGetPlaneWidth(format, side.origin.x, 0);
  const int32_t y = ZEVSurfaceGetPlaneHeight(format, side.origin.y, 0);
  const int32_t width = ZEVSurfaceGetPlaneWidth(format, size.width, 0);
  const int32_t height = ZEVSurfaceGetPlaneHeight(format, size.height, 0);
  if (!Fits(x, width, side.nativeSize.width) || !Fits(y, height, side.nativeSize.height)) return std::nullopt;
  return ZEVRect{x, y, x + width, y + height};
}

// True for YUY2 only, whose odd values are not rounded although two pixels share their chroma.
bool SplitsBlock(ZEV_SURFACE_FORMAT format, const ZEVRect& rect) {
  int32_t blockWidth = 1;
  int32_t blockHeight = 1;
  ZEVSurfaceGetPlaneSubsampling(format, 0, &blockWidth, &blockHeight);
  // Only the horizontal edges are tested. With blocks two pixels wide, a left edge of 3 leaves
  // remainder 1 and splits a block.
  return rect.left % blockWidth != 0 || rect.right % blockWidth != 0;
}

}  // namespace

void DescribeNativeSurface(ZEVDevice* pDevice, IUnknown* pNative, ZEV_SURFACE_FORMAT format, ZEVSize size,
                           ZEVSurfaceData* pData) noexcept {
  // Every plane gets the same object, since one COM object holds them all; only the plane sizes
  // differ.
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    pData->native[plane] = pNative;
    pData->pPlanesWidth[plane] = ZEVSurfaceGetPlaneWidth(format, size.width, plane);
    pData->pPlanesHeight[plane] = ZEVSurfaceGetPlaneHeight(format, size.height, plane);
    pData->extra[plane] = 0;
  }
  pData->pDevice = pDevice;
  pData->format = format;
}

void DescribeAttachedSurface(ZEVDevice* pDevice, IUnknown* pNative, ZEV_SURFACE_FORMAT format, ZEVSize size,
                             ZEVSurfaceData* pData) noexcept {
  DescribeNativeSurface(pDevice, pNative, format, size, pData);
  pNative->AddRef();
}

void DescribeInteropView(ZEVDevice* pDevice, IUnknown* pNative, const ZEVSurfaceData& source,
                         const std::array<IUnknown*, 3>& dependencies, ZEVSurfaceData* pView,
                         ZEVDevice::ResourceHolder** ppHolder) {
  *ppHolder = ZEVMakeObject<InteropHolder>(dependencies).Detach();
  DescribeAttachedSurface(pDevice, pNative, source.format, {source.pPlanesWidth[0], source.pPlanesHeight[0]}, pView);
}

void DescribeHostView(ZEVDevice* pHostDevice, const ZEVSurfaceData& source, MappedPixels pixels, ZEVPoint origin,
                      ZEVSurfaceData* pView) noexcept {
  const ZEV_SURFACE_FORMAT format = source.format;
  auto* pPlane = static_cast<uint8_t*>(pixels.pBits);
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    const ptrdiff_t pitch = ZEVSurfaceGetPlaneHPitch(format, pixels.pitch, plane);
    const ptrdiff_t pixelSize = ZEVSurfaceGetPlanePixelSize(format, plane);
    const int32_t rows = ZEVSurfaceGetPlaneHeight(format, source.pPlanesHeight[0], plane);

    // With a pitch of 256 and four-byte pixels, an unrounded origin of (2, 3) lies 3 * 256 + 2 * 4
    // = 776 bytes into the plane.
    pView->native[plane] = pPlane + pitch * ZEVSurfaceGetPlaneHeight(format, origin.y, plane) +
                           pixelSize * ZEVSurfaceGetPlaneWidth(format, origin.x, plane);
    // The width takes in the row's padding: a record without a pitch has rows as long as its width.
    pView->pPlanesWidth[plane] = static_cast<int32_t>(pitch / pixelSize);
    pView->pPlanesHeight[plane] = rows;
    // Advances from the start of the plane, not from the origin within it, or the next plane would
    // begin too late.
    pPlane += pitch * rows;
  }
  pView->pDevice = pHostDevice;
  pView->format = format;
}

ZEV_RESULT PlanCopy(ZEV_SURFACE_FORMAT format, const CopySide& dst, const CopySide& src, ZEVSize size,
                    CopyRects* pRects) noexcept {
  const std::optional<ZEVRect> dstRect = RoundedRect(format, dst, size);
  const std::optional<ZEVRect> srcRect = RoundedRect(format, src, size);
  // Range errors are reported before split blocks, so a region that has both problems yields
  // ZEV_INVALID_ARG.
  if (!dstRect || !srcRect) return ZEV_INVALID_ARG;
  if (SplitsBlock(format, *dstRect) || SplitsBlock(format, *srcRect)) return ZEV_NOT_SUPPORTED;
  *pRects = {*dstRect, *srcRect};
  return ZEV_OK;
}

}  // namespace zev
