// A plane holds only its crop; everything else it reads from its surface's record. Used by the surface's owner.
#pragma once

#include "base/interface_impl.h"
#include "zev/plane.h"
#include "zev/surface_data.h"

namespace zev {

// The offsets and size describe the crop, while the native handle, pitches and vertical pitch
// describe the whole allocation. A reader must therefore apply the offsets itself.
class ZEVPlaneImpl final : public ZEVInterfaceImpl<ZEVPlaneEx> {
 public:
  // The record is borrowed, so it must outlive the plane. planeIndex goes unchecked into the
  // record's arrays and must name one of its planes.
  ZEVPlaneImpl(const ZEVSurfaceData* pSurfaceData, int32_t planeIndex)
      : m_pSurfaceData(pSurfaceData), m_planeIndex(planeIndex) {}

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  ZEV_PLANE_TYPE ZEV_CALL GetType() override { return ZEVSurfaceGetPlaneType(m_pSurfaceData->format, m_planeIndex); }
  void* ZEV_CALL GetNative() override { return m_pSurfaceData->native[m_planeIndex]; }
  int32_t ZEV_CALL GetPixelSizeInBytes() override {
    return ZEVSurfaceGetPlanePixelSize(m_pSurfaceData->format, m_planeIndex);
  }
  int32_t ZEV_CALL GetOffsetX() override { return m_cropOrigin.x; }
  int32_t ZEV_CALL GetOffsetY() override { return m_cropOrigin.y; }
  int32_t ZEV_CALL GetWidth() override { return m_cropSize.width; }
  int32_t ZEV_CALL GetHeight() override { return m_cropSize.height; }
  int32_t ZEV_CALL GetHPitch() override { return m_pSurfaceData->RowPitch(m_planeIndex); }
  // The allocated rows, not the cropped ones: a plane of 1080 rows cropped to 700 answers 1080
  // here and 700 from GetHeight.
  int32_t ZEV_CALL GetVPitch() override { return m_pSurfaceData->pPlanesHeight[m_planeIndex]; }

  // The pitch just as the record holds it, whereas GetHPitch asks RowPitch.
  int32_t ZEV_CALL GetPitch() override { return m_pSurfaceData->pitch[m_planeIndex]; }
  ZEV_RESULT ZEV_CALL SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) override;
  int32_t ZEV_CALL GetExtra() override { return m_pSurfaceData->extra[m_planeIndex]; }

 private:
  const ZEVSurfaceData* const m_pSurfaceData;
  const int32_t m_planeIndex;
  ZEVPoint m_cropOrigin{};
  // Zero until the first successful SetCrop, so a new plane reports an empty size.
  ZEVSize m_cropSize{};
};

}  // namespace zev
