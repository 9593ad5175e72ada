/*
 * Ties a surface record to the duty of giving its memory back. Create, Attach and OpenView let a
 * device fill the record, and Adopt notes the origin that GiveBack later hands to ReleaseSurface.
 * Moving passes that duty on, together with the holder.
 */
#include "data/owned_surface_data.h"

#include <utility>

namespace zev {

OwnedSurfaceData::OwnedSurfaceData(OwnedSurfaceData&& other) noexcept { *this = std::move(other); }

OwnedSurfaceData& OwnedSurfaceData::operator=(OwnedSurfaceData&& other) noexcept {
  GiveBack();
  // Swaps the base part only; origin and holder follow by hand, since ReleaseSurface needs the
  // origin that belongs to this memory.
  std::swap<ZEVSurfaceData>(*this, other);
  std::swap(m_origin, other.m_origin);
  std::swap(m_pHolder, other.m_pHolder);
  return *this;
}

ZEV_RESULT OwnedSurfaceData::Create(ZEVDevice* pOwner, ZEV_SURFACE_FORMAT newFormat, int32_t width, int32_t height) {
  return Adopt(pOwner->CreateSurface(newFormat, width, height, this), ZEV_SURFACE_ORIGIN_ALLOCATED);
}

ZEV_RESULT OwnedSurfaceData::Attach(ZEVDevice* pOwner, ZEV_SURFACE_FORMAT newFormat, int32_t width, int32_t height,
                                    int32_t hPitch, void* pData) {
  return Adopt(pOwner->AttachInnerSurface(newFormat, width, height, hPitch, pData, this), ZEV_SURFACE_ORIGIN_ATTACHED);
}

ZEV_RESULT OwnedSurfaceData::OpenView(ZEVDevice* pOwner, ZEVSurfaceData* pSource, bool readOnly) {
  return Adopt(pOwner->InteropSurface(pSource, this, readOnly, m_pHolder.Receive()), ZEV_SURFACE_ORIGIN_INTEROPED);
}

ZEV_RESULT OwnedSurfaceData::GiveBack() noexcept {
  // The record may hold the device's last reference, and a holder needs its device to the end.
  const ZEVDevicePtr pOwner = pDevice;
  // Without a device there is nothing to return, so a repeated call answers ZEV_OK.
  const ZEV_RESULT result = pOwner ? pOwner->ReleaseSurface(this, m_origin) : ZEV_OK;
  Reset();
  m_pHolder = nullptr;
  return result;
}

ZEV_RESULT OwnedSurfaceData::Adopt(ZEV_RESULT result, ZEV_SURFACE_ORIGIN origin) {
  m_origin = origin;
  // A failed fill is dropped without calling ReleaseSurface.
  if (result != ZEV_OK) {
    Reset();
    m_pHolder = nullptr;
  }
  return result;
}

}  // namespace zev
