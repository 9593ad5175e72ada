/*
 * Answers interface queries for a plane and sets its crop, which is checked against the plane's
 * allocated size.
 */
#include "data/plane_impl.h"

#include "base/check.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"PlaneImpl";

}  // namespace

ZEV_RESULT ZEVPlaneImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVPlaneEx, ZEVPlane>(this, iid, ppInterface);
}

ZEV_RESULT ZEVPlaneImpl::SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t planeWidth = m_pSurfaceData->pPlanesWidth[m_planeIndex];
  const int32_t planeHeight = m_pSurfaceData->pPlanesHeight[m_planeIndex];
  ZEV_CHECK(width > 0, ZEV_INVALID_ARG);
  ZEV_CHECK(height > 0, ZEV_INVALID_ARG);
  // Subtracting avoids the overflow that x + width could cause. With a plane width of 960 and a
  // width of 100, x may be 0 to 860; a width above 960 makes the limit negative and fails.
  ZEV_CHECK(x >= 0 && x <= planeWidth - width, ZEV_INVALID_ARG, L"x=%d, width=%d, m_pSurfaceData->pPlanesWidth[%d]=%d",
            x, width, m_planeIndex, planeWidth);
  ZEV_CHECK(y >= 0 && y <= planeHeight - height, ZEV_INVALID_ARG,
            L"y=%d, height=%d, m_pSurfaceData->pPlanesHeight[%d]=%d", y, height, m_planeIndex, planeHeight);
  m_cropOrigin = {x, y};
  m_cropSize = {width, height};
  return ZEV_OK;
}

}  // namespace zev
