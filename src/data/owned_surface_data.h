// A surface record that gives its memory back to the device that filled it. One thread at a time.
#pragma once

#include "zev/device.h"
#include "zev/surface_data.h"

namespace zev {

// Each of the three ways to fill the record remembers the origin under which the memory must go back.
class OwnedSurfaceData : public ZEVSurfaceData {
 public:
  OwnedSurfaceData() = default;
  OwnedSurfaceData(OwnedSurfaceData&& other) noexcept;
  OwnedSurfaceData& operator=(OwnedSurfaceData&& other) noexcept;
  ~OwnedSurfaceData() { GiveBack(); }

  // The record must be empty, and stays so after a failure.
  ZEV_RESULT Create(ZEVDevice* pOwner, ZEV_SURFACE_FORMAT newFormat, int32_t width, int32_t height);
  ZEV_RESULT Attach(ZEVDevice* pOwner, ZEV_SURFACE_FORMAT newFormat, int32_t width, int32_t height, int32_t hPitch,
                    void* pData);
  ZEV_RESULT OpenView(ZEVDevice* pOwner, ZEVSurfaceData* pSource, bool readOnly);

  // Room for all that `source` has allocated.
  ZEV_RESULT CreateLike(ZEVDevice* pOwner, const ZEVSurfaceData& source) {
    return Create(pOwner, source.format, source.pPlanesWidth[0], source.pPlanesHeight[0]);
  }

  // Empties the record, whatever the device answers.
  ZEV_RESULT GiveBack() noexcept;

 private:
  ZEV_RESULT Adopt(ZEV_RESULT result, ZEV_SURFACE_ORIGIN origin);

  ZEV_SURFACE_ORIGIN m_origin = ZEV_SURFACE_ORIGIN_ALLOCATED;
  ZEVResourceHolderPtr m_pHolder;  // of a view
};

}  // namespace zev
