#include "data/surface_copy.h"

#include "base/check.h"
#include "base/math.h"
#include "data/owned_surface_data.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVSurfaceImpl";

// One copy, and the ways to do it. A way that is not open answers ZEV_NOT_SUPPORTED.
struct RegionCopy {
  ZEV_RESULT ByCommonDevice() const;
  ZEV_RESULT ByDestinationDevice() const;
  ZEV_RESULT ByDestinationDeviceFromStaging() const;
  ZEV_RESULT BySourceDevice() const;
  ZEV_RESULT ThroughHost() const;
  ZEV_RESULT ThroughHostCopyOfSource() const;

  ZEV_RESULT RunOn(ZEVDevice* pDevice, ZEVSurfaceData* pTo, ZEVSurfaceData* pFrom, const wchar_t* failure) const;
  bool CoversDestination(int32_t width) const;
  bool IsWithinOneSurface() const;

  ZEVSurfaceData* pDst;
  ZEVPoint dst;
  ZEVSurfaceData* pSrc;
  ZEVPoint src;
  ZEVSize size;
  ZEVDevice* pHostDevice;
};

int32_t BlockWidthOf(ZEV_SURFACE_FORMAT format) {
  int32_t blockWidth = 1;
  int32_t blockHeight = 1;
  ZEVSurfaceGetPlaneSubsampling(format, 0, &blockWidth, &blockHeight);
  return blockWidth;
}

// The pixels of plane 0 that a row of the surface holds. A device allocates the last block of pixels that share their
// chroma whole, but memory with a pitch, which the caller may have laid out, ends where its record says.
int32_t HeldWidth(const ZEVSurfaceData& surface, int32_t blockWidth) {
  return surface.pitch[0] != 0 ? surface.pPlanesWidth[0] : AlignUp(surface.pPlanesWidth[0], blockWidth);
}

// Views may be given, but only views that describe the whole surface from its first pixel, as interop makes them.
ZEV_RESULT RegionCopy::RunOn(ZEVDevice* pDevice, ZEVSurfaceData* pTo, ZEVSurfaceData* pFrom,
                             const wchar_t* failure) const {
  const int32_t width = CarriedWidth(*pTo, dst.x, *pFrom, src.x, size.width);
  const ZEV_RESULT result = pDevice->CopySurfaceRegion(pTo, dst.x, dst.y, pFrom, src.x, src.y, width, size.height);
  if (result != ZEV_NOT_SUPPORTED) ZEV_CHECK_RESULT(result, failure);
  return result;
}

ZEV_RESULT RegionCopy::ByCommonDevice() const {
  if (pDst->pDevice.Get() != pSrc->pDevice.Get()) return ZEV_NOT_SUPPORTED;
  return RunOn(pSrc->pDevice.Get(), pDst, pSrc,
               L"CopySurfaceRegionInternal() - pSrcDevice->CopySurfaceRegion() failed");
}

ZEV_RESULT RegionCopy::ByDestinationDevice() const {
  ZEVDevice* pDstDevice = pDst->pDevice.Get();
  OwnedSurfaceData view;
  ZEV_RESULT result = view.OpenView(pDstDevice, pSrc, true);
  if (result == ZEV_SURFACE_MUST_BE_SHARED) return ByDestinationDeviceFromStaging();
  if (result != ZEV_OK) return result;

  result = RunOn(pDstDevice, pDst, &view, L"CopySurfaceRegionInternal - pDstDevice->CopySurfaceRegion() failed");
  if (result != ZEV_OK) return result;
  ZEV_CHECK_RESULT(pDstDevice->FlushQueue());
  return ZEV_OK;
}

// What a device allocates itself is shareable, if the device can share at all.
ZEV_RESULT RegionCopy::ByDestinationDeviceFromStaging() const {
  OwnedSurfaceData staging;
  ZEV_CHECK_RESULT(staging.CreateLike(pSrc->pDevice.Get(), *pSrc),
                   L"pSrcSurfaceData->pDevice->CreateSurface(pSrcSurfaceData->format, width, height, &dstSurfaceData)");
  ZEV_CHECK_RESULT(
      CopySurfaceRegionInternal(&staging, 0, 0, pSrc, 0, 0, pSrc->pPlanesWidth[0], pSrc->pPlanesHeight[0], pHostDevice),
      L"CopySurfaceRegionInternal(&dstSurfaceData, 0, 0, pSrcSurfaceData, 0, 0, width, height, pHostDevice)");
  ZEV_CHECK_RESULT(pSrc->pDevice->FinishQueue(), L"pSrcSurfaceData->pDevice->FinishQueue()");

  OwnedSurfaceData view;
  ZEV_RESULT result = view.OpenView(pDst->pDevice.Get(), &staging, true);
  if (result != ZEV_OK) return IsInteropRefusal(result) ? ZEV_NOT_SUPPORTED : result;

  result =
      RunOn(pDst->pDevice.Get(), pDst, &view,
            L"pDstDevice->CopySurfaceRegion(pDstSurfaceData, dstX, dstY, &pInteropedData, srcX, srcY, width, height)");
  if (result != ZEV_OK) return result;
  ZEV_CHECK_RESULT(view.GiveBack(), L"pDstDevice->ReleaseSurface(&pInteropedData, ZEV_SURFACE_ORIGIN_INTEROPED)");
  return ZEV_OK;
}

ZEV_RESULT RegionCopy::BySourceDevice() const {
  ZEVDevice* pSrcDevice = pSrc->pDevice.Get();
  OwnedSurfaceData view;
  ZEV_RESULT result = view.OpenView(pSrcDevice, pDst, false);
  if (result != ZEV_OK) return IsInteropRefusal(result) ? ZEV_NOT_SUPPORTED : result;

  result = RunOn(pSrcDevice, &view, pSrc, L"CopySurfaceRegionInternal - pSrcDevice->CopySurfaceRegion() failed");
  if (result != ZEV_OK) return result;
  ZEV_CHECK_RESULT(pSrcDevice->FlushQueue());
  ZEV_CHECK_RESULT(view.GiveBack(), L"pSrcDevice->ReleaseSurface(&pInteropedData, ZEV_SURFACE_ORIGIN_INTEROPED)");
  return ZEV_OK;
}

// A device allocates whole blocks of pixels that share their chroma, and may write back all of them: the last pixel
// pair of an odd-width YUY2 surface holds a visible pixel's V.
bool RegionCopy::CoversDestination(int32_t width) const {
  int32_t blockWidth = 1;
  int32_t blockHeight = 1;
  ZEVSurfaceGetPlaneSubsampling(pDst->format, 0, &blockWidth, &blockHeight);
  return dst == ZEVPoint{0, 0} &&
         ZEVSurfaceGetPlaneWidth(pDst->format, width, 0) == AlignUp(pDst->pPlanesWidth[0], blockWidth) &&
         ZEVSurfaceGetPlaneHeight(pDst->format, size.height, 0) == AlignUp(pDst->pPlanesHeight[0], blockHeight);
}

ZEV_RESULT RegionCopy::ThroughHost() const {
  ZEVSurfaceData srcMap;
  ZEVResourceHolderPtr pSrcHolder;
  ZEV_CHECK_RESULT(pSrc->pDevice->MapSurfaceToHost(pSrc, &srcMap, src.x, src.y, size.width, size.height, true, false,
                                                   pSrcHolder.Receive()),
                   L"CopySurfaceRegionInternal - pSrcDevice->MapSurfaceToHost failed");

  // A device may write back the whole surface, so the pixels around the region have to be read first.
  const int32_t width = CarriedWidth(*pDst, dst.x, *pSrc, src.x, size.width);
  ZEVSurfaceData dstMap;
  ZEVResourceHolderPtr pDstHolder;
  ZEV_CHECK_RESULT(pDst->pDevice->MapSurfaceToHost(pDst, &dstMap, dst.x, dst.y, size.width, size.height,
                                                   !CoversDestination(width), true, pDstHolder.Receive()),
                   L"CopySurfaceRegionInternal - pDstDevice->MapSurfaceToHost failed");

  // The mappings start at the region, so what each surface holds beyond it comes from the surfaces themselves.
  ZEV_CHECK_RESULT(pHostDevice->CopySurfaceRegion(&dstMap, 0, 0, &srcMap, 0, 0, width, size.height),
                   L"CopySurfaceRegionInternal - pHostDevice->CopySurfaceRegion() failed");

  const ZEVInterfacePtr_T<ZEVDevice::MappingHolder> pDstMapping(pDstHolder);
  if (pDstMapping) ZEV_CHECK_RESULT(pDstMapping->Unmap());
  return ZEV_OK;
}

bool RegionCopy::IsWithinOneSurface() const {
  return pDst->pDevice.Get() == pSrc->pDevice.Get() && pDst->native[0] == pSrc->native[0] &&
         pDst->extra[0] == pSrc->extra[0];
}

// A surface is mapped only once at a time, and the two regions may overlap: the source goes to the host first.
ZEV_RESULT RegionCopy::ThroughHostCopyOfSource() const {
  OwnedSurfaceData copy;
  ZEV_CHECK_RESULT(copy.CreateLike(pHostDevice, *pSrc));
  ZEV_CHECK_RESULT(
      CopySurfaceRegionInternal(&copy, 0, 0, pSrc, 0, 0, pSrc->pPlanesWidth[0], pSrc->pPlanesHeight[0], pHostDevice));
  return CopySurfaceRegionInternal(pDst, dst.x, dst.y, &copy, src.x, src.y, size.width, size.height, pHostDevice);
}

}  // namespace

int32_t CarriedWidth(const ZEVSurfaceData& dst, int32_t dstX, const ZEVSurfaceData& src, int32_t srcX, int32_t width) {
  const int32_t blockWidth = BlockWidthOf(src.format);
  const int32_t end = srcX + width;
  if (end % blockWidth == 0 || (dstX - srcX) % blockWidth != 0) return width;
  const int32_t carried = width + blockWidth - end % blockWidth;
  const bool held =
      int64_t{srcX} + carried <= HeldWidth(src, blockWidth) && int64_t{dstX} + carried <= HeldWidth(dst, blockWidth);
  return held ? carried : width;
}

ZEV_RESULT CopySurfaceRegionInternal(ZEVSurfaceData* pDstSurfaceData, int32_t dstX, int32_t dstY,
                                     ZEVSurfaceData* pSrcSurfaceData, int32_t srcX, int32_t srcY, int32_t width,
                                     int32_t height, ZEVDevice* pHostDevice) {
  ZEV_CHECK(pDstSurfaceData->format == pSrcSurfaceData->format, ZEV_INVALID_ARG,
            L"CopySurfaceRegionInternal() - src and dst should have same format");
  ZEV_CHECK(pDstSurfaceData->pDevice && pSrcSurfaceData->pDevice, ZEV_NOT_INITIALIZED);
  ZEV_CHECK(pHostDevice != nullptr, ZEV_NO_DEVICE);
  ZEV_CHECK(width > 0 && height > 0, ZEV_INVALID_ARG);
  ZEV_CHECK(pDstSurfaceData->Contains(dstX, dstY, width, height), ZEV_INVALID_ARG);
  ZEV_CHECK(pSrcSurfaceData->Contains(srcX, srcY, width, height), ZEV_INVALID_ARG);

  const RegionCopy copy{pDstSurfaceData, {dstX, dstY}, pSrcSurfaceData, {srcX, srcY}, {width, height}, pHostDevice};
  ZEV_RESULT result = copy.ByCommonDevice();
  if (result == ZEV_NOT_SUPPORTED) result = copy.ByDestinationDevice();
  if (result == ZEV_NOT_SUPPORTED) result = copy.BySourceDevice();
  if (result != ZEV_NOT_SUPPORTED) return result;
  return copy.IsWithinOneSurface() ? copy.ThroughHostCopyOfSource() : copy.ThroughHost();
}

}  // namespace zev
