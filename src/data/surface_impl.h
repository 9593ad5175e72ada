// The surface. The context creates it empty and then gives it memory. One thread at a time; any thread may release it.
#pragma once

#include <array>
#include <vector>

#include "base/interface_impl.h"
#include "base/observable.h"
#include "data/data_impl.h"
#include "data/owned_surface_data.h"
#include "data/plane_impl.h"
#include "zev/surface.h"

namespace zev {

class ZEVSurfaceImpl final : public ZEVInterfaceImpl<ZEVSurfaceEx>, public ZEVDataImpl {
 public:
  explicit ZEVSurfaceImpl(ZEVContextEx* pContext);

  ZEV_RESULT Alloc(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height);

  // Describes host memory or a native surface that stays the caller's.
  ZEV_RESULT Attach(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t hPitch,
                    void* pData);

  // As AddObserver, but says whether there was memory for it.
  bool TryAddObserver(ZEVSurfaceObserver* pObserver) { return m_observers.AddObserver(pObserver); }

  // The last one tells the observers and gives the memory back while the surface is still whole.
  int32_t ZEV_CALL Release() override;
  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  ZEV_MEMORY_TYPE ZEV_CALL GetMemoryType() override;
  ZEV_RESULT ZEV_CALL Duplicate(ZEV_MEMORY_TYPE type, ZEVData** ppData) override;
  ZEV_RESULT ZEV_CALL Convert(ZEV_MEMORY_TYPE type) override;
  ZEV_DATA_TYPE ZEV_CALL GetDataType() override { return ZEV_DATA_SURFACE; }

  ZEV_SURFACE_FORMAT ZEV_CALL GetFormat() override { return m_SurfaceData.format; }
  int32_t ZEV_CALL GetPlanesCount() override { return ZEVSurfaceGetPlanesCount(GetFormat()); }
  ZEVPlane* ZEV_CALL GetPlaneAt(int32_t index) override;
  ZEVPlane* ZEV_CALL GetPlane(ZEV_PLANE_TYPE type) override;
  ZEV_FRAME_TYPE ZEV_CALL GetFrameType() override { return m_frameType; }
  void ZEV_CALL SetFrameType(ZEV_FRAME_TYPE type) override { m_frameType = type; }
  ZEV_RESULT ZEV_CALL SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void ZEV_CALL AddObserver(ZEVSurfaceObserver* pObserver) override { m_observers.AddObserver(pObserver); }
  void ZEV_CALL RemoveObserver(ZEVSurfaceObserver* pObserver) override { m_observers.RemoveObserver(pObserver); }
  using ZEVDataImpl::AddObserver;
  using ZEVDataImpl::RemoveObserver;

  ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurface* pDst, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                                        int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL GetPixel(int32_t x, int32_t y, uint32_t* pComponentValues, int32_t* pComponentIDs,
                               uint32_t* pSize) override;
  ZEV_RESULT ZEV_CALL Interop(ZEV_MEMORY_TYPE type) override;
  ZEVSurfaceData* ZEV_CALL GetSurfaceData() override { return &m_SurfaceData; }

 private:
  static constexpr wchar_t kTraceScope[] = L"ZEVSurfaceImpl";

  ZEV_RESULT FindDeviceForNewMemory(ZEV_MEMORY_TYPE type, ZEVDevicePtr* ppDevice) const;
  ZEV_RESULT MakeCopy(ZEV_MEMORY_TYPE type, ZEVData** ppData);

  ZEV_RESULT ConvertByWayOfShareableCopy(ZEVDevice* pDstDevice);
  ZEV_RESULT ConvertByCopy(ZEVDevice* pDstDevice, ZEVSurfaceData* pSource);
  static ZEV_RESULT OpenWritableView(ZEVDevice* pDevice, ZEVSurfaceData* pSource, OwnedSurfaceData* pView);

  // Needs room in m_leftHomes, so that it cannot fail.
  void MoveIntoView(OwnedSurfaceData view) noexcept;
  void ReturnToHome(size_t index) noexcept;
  void ReplaceMemory(OwnedSurfaceData memory) noexcept;

  // AddObserver has no result, and a pool whose observer was lost would never get the surface back.
  static constexpr size_t kObserverRoom = 4;
  ZEVObservableImpl<ZEVSurfaceObserver> m_observers{kObserverRoom};
  ZEV_FRAME_TYPE m_frameType = ZEV_FRAME_UNKNOWN;

  // What Interop left behind, oldest first. Each entry after the first, and then m_SurfaceData, is a view of the one
  // before it, so they can only go in the reverse order.
  std::vector<OwnedSurfaceData> m_leftHomes;
  OwnedSurfaceData m_SurfaceData;
  // Part of the surface, so that a surface made for every frame costs no allocation for its planes. The surface holds
  // one reference to each and never gives it back, so that a user's Acquire and Release cannot delete a plane.
  std::array<ZEVPlaneImpl, ZEVSurfaceData::kMaxPlanes> m_planes = {{
      {&m_SurfaceData, 0},
      {&m_SurfaceData, 1},
      {&m_SurfaceData, 2},
      {&m_SurfaceData, 3},
  }};
};

}  // namespace zev
