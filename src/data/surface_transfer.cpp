// How a surface's pixels reach other surfaces and other memory types.
#include <algorithm>
#include <utility>

#include "base/check.h"
#include "data/surface_copy.h"
#include "data/surface_impl.h"

namespace zev {
namespace {

// A coordinate counted from the crop origin, as one counted from the plane's first pixel; negative when there is none.
int32_t FromCropOrigin(int32_t coordinate, int32_t cropOrigin) {
  return coordinate >= 0 && coordinate <= INT32_MAX - cropOrigin ? coordinate + cropOrigin : -1;
}

}  // namespace

ZEV_RESULT ZEVSurfaceImpl::CopySurfaceRegion(ZEVSurface* pDst, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                                             int32_t width, int32_t height) try {
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK(pDst->GetFormat() == GetFormat(), ZEV_INVALID_ARG,
            L"CopySurfaceRegion() - src and dst should have same format");
  const ZEVSurfaceExPtr pDstEx(pDst);
  ZEV_CHECK(pDstEx, ZEV_NO_INTERFACE);

  ZEVPlane* pTo = pDst->GetPlaneAt(0);
  ZEVPlane* pFrom = GetPlaneAt(0);
  return CopySurfaceRegionInternal(
      pDstEx->GetSurfaceData(), FromCropOrigin(dstX, pTo->GetOffsetX()), FromCropOrigin(dstY, pTo->GetOffsetY()),
      &m_SurfaceData, FromCropOrigin(srcX, pFrom->GetOffsetX()), FromCropOrigin(srcY, pFrom->GetOffsetY()),
      width != 0 ? width : pTo->GetWidth(), height != 0 ? height : pTo->GetHeight(), GetContext()->GetDeviceHost());
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVSurfaceImpl::Duplicate(ZEV_MEMORY_TYPE type, ZEVData** ppData) try {
  ZEV_CHECK_POINTER(ppData);
  ZEV_CHECK(m_SurfaceData.pDevice, ZEV_NOT_INITIALIZED);
  ZEV_CHECK_RESULT(MakeCopy(type, ppData), L"Duplicate(type, &pTmpSurface)");
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVSurfaceImpl::MakeCopy(ZEV_MEMORY_TYPE type, ZEVData** ppData) {
  // The copy is as large as the whole allocation, so that the crop keeps its place.
  ZEVPlane* pPlane = GetPlaneAt(0);
  auto pCopy = ZEVMakeObject<ZEVSurfaceImpl>(GetContext());
  ZEV_CHECK_RESULT(
      pCopy->Alloc(type, GetFormat(), pPlane->GetHPitch() / pPlane->GetPixelSizeInBytes(), pPlane->GetVPitch()),
      L"Duplicate() - Alloc() failed");
  pCopy->SetCrop(pPlane->GetOffsetX(), pPlane->GetOffsetY(), pPlane->GetWidth(), pPlane->GetHeight());
  ZEV_CHECK_RESULT(CopySurfaceRegion(pCopy.Get(), 0, 0, 0, 0, 0, 0), L"Duplicate() - CopySurface() failed");

  CopyTimesTo(pCopy.Get());
  pCopy->SetFrameType(m_frameType);
  *ppData = pCopy.Detach();
  return ZEV_OK;
}

ZEV_RESULT ZEVSurfaceImpl::Interop(ZEV_MEMORY_TYPE type) try {
  const ZEVDevicePtr pInteropDevice(GetContext()->GetDevice(type));
  ZEV_CHECK(pInteropDevice, ZEV_NO_DEVICE, L"pInteropDevice != NULL");
  ZEV_CHECK(m_SurfaceData.pDevice, ZEV_NOT_INITIALIZED);
  if (GetMemoryType() == type) return ZEV_OK;

  const auto home =
      std::ranges::find(m_leftHomes, type, [](const ZEVSurfaceData& data) { return data.pDevice->GetType(); });
  if (home != m_leftHomes.end()) {
    ReturnToHome(home - m_leftHomes.begin());
    return ZEV_OK;
  }

  m_leftHomes.reserve(m_leftHomes.size() + 1);
  OwnedSurfaceData view;
  const ZEV_RESULT result = OpenWritableView(pInteropDevice.Get(), &m_SurfaceData, &view);
  if (result == ZEV_OK) MoveIntoView(std::move(view));
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVSurfaceImpl::OpenWritableView(ZEVDevice* pDevice, ZEVSurfaceData* pSource, OwnedSurfaceData* pView) {
  const ZEV_RESULT result = pView->OpenView(pDevice, pSource, false);
  ZEV_CHECK(result == ZEV_OK || IsInteropRefusal(result), ZEV_FAIL, L"Convert() - InteropSurface failed");
  return result;
}

// Whichever way it takes, the surface lets go of its memory only once nothing can fail any more.
ZEV_RESULT ZEVSurfaceImpl::Convert(ZEV_MEMORY_TYPE type) try {
  if (GetMemoryType() == type) return ZEV_OK;
  const ZEV_RESULT result = Interop(type);
  if (!IsInteropRefusal(result)) return result;

  const ZEVDevicePtr pDstDevice(GetContext()->GetDevice(type));
  ZEV_CHECK(pDstDevice, ZEV_NO_DEVICE, L"pDstDevice != NULL");
  return result == ZEV_SURFACE_MUST_BE_SHARED ? ConvertByWayOfShareableCopy(pDstDevice.Get())
                                              : ConvertByCopy(pDstDevice.Get(), &m_SurfaceData);
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVSurfaceImpl::ConvertByWayOfShareableCopy(ZEVDevice* pDstDevice) {
  OwnedSurfaceData shareable;
  ZEV_CHECK_RESULT(shareable.CreateLike(m_SurfaceData.pDevice.Get(), m_SurfaceData),
                   L"m_SurfaceData.pDevice->CreateSurface(m_SurfaceData.format, width, height, &dstSurfaceData)");
  ZEV_CHECK_RESULT(CopySurfaceRegionInternal(&shareable, 0, 0, &m_SurfaceData, 0, 0, m_SurfaceData.pPlanesWidth[0],
                                             m_SurfaceData.pPlanesHeight[0], GetContext()->GetDeviceHost()),
                   L"CopySurfaceRegionInternal(&dstSurfaceData, 0, 0, &m_SurfaceData, 0, 0, width, height, "
                   L"GetContext()->GetDeviceHost())");

  m_leftHomes.reserve(1);
  OwnedSurfaceData view;
  const ZEV_RESULT result = OpenWritableView(pDstDevice, &shareable, &view);
  if (IsInteropRefusal(result)) return ConvertByCopy(pDstDevice, &shareable);
  if (result != ZEV_OK) return result;

  ReplaceMemory(std::move(shareable));
  MoveIntoView(std::move(view));
  return ZEV_OK;
}

ZEV_RESULT ZEVSurfaceImpl::ConvertByCopy(ZEVDevice* pDstDevice, ZEVSurfaceData* pSource) {
  OwnedSurfaceData copy;
  ZEV_CHECK_RESULT(copy.CreateLike(pDstDevice, *pSource), L"AllocPlanes()- CreateSurface");

  ZEVPlane* pPlane = GetPlaneAt(0);
  const int32_t x = pPlane->GetOffsetX();
  const int32_t y = pPlane->GetOffsetY();
  const ZEV_RESULT result = CopySurfaceRegionInternal(&copy, x, y, pSource, x, y, pPlane->GetWidth(),
                                                      pPlane->GetHeight(), GetContext()->GetDeviceHost());
  if (result == ZEV_OK) ReplaceMemory(std::move(copy));
  return result;
}

}  // namespace zev
