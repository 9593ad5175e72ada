// The surface's life: its memory, planes and crop. Copies and moves are in surface_transfer.cpp.
#include "data/surface_impl.h"

#include <utility>

#include "base/check.h"

namespace zev {

ZEVSurfaceImpl::ZEVSurfaceImpl(ZEVContextEx* pContext) : ZEVDataImpl(pContext) {
  for (ZEVPlaneImpl& plane : m_planes) plane.Acquire();
}

ZEV_RESULT ZEVSurfaceImpl::FindDeviceForNewMemory(ZEV_MEMORY_TYPE type, ZEVDevicePtr* ppDevice) const {
  ZEV_CHECK(m_SurfaceData.format == ZEV_SURFACE_UNKNOWN, ZEV_ALREADY_INITIALIZED, L"Alloc() - already allocated");
  *ppDevice = GetContext()->GetDevice(type);
  ZEV_CHECK(*ppDevice, ZEV_NO_DEVICE, L"ZEVSurfaceImpl::Alloc: Device for %s not initialized",
            ZEVGetMemoryTypeName(type));
  return ZEV_OK;
}

ZEV_RESULT ZEVSurfaceImpl::Alloc(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) {
  ZEVDevicePtr pDevice;
  if (const ZEV_RESULT result = FindDeviceForNewMemory(type, &pDevice); result != ZEV_OK) return result;
  ZEV_CHECK_RESULT(m_SurfaceData.Create(pDevice.Get(), format, width, height), L"AllocPlanes()- CreateSurface");
  SetCrop(0, 0, width, height);
  return ZEV_OK;
}

ZEV_RESULT ZEVSurfaceImpl::Attach(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                  int32_t hPitch, void* pData) {
  ZEVDevicePtr pDevice;
  if (const ZEV_RESULT result = FindDeviceForNewMemory(type, &pDevice); result != ZEV_OK) return result;
  ZEV_CHECK_POINTER(pData);
  ZEV_CHECK_RESULT(m_SurfaceData.Attach(pDevice.Get(), format, width, height, hPitch, pData),
                   L"ZEVSurfaceImpl::Attach()- AttachInnerSurface");
  SetCrop(0, 0, m_SurfaceData.pPlanesWidth[0], m_SurfaceData.pPlanesHeight[0]);
  return ZEV_OK;
}

int32_t ZEVSurfaceImpl::Release() {
  if (const int32_t count = ReleaseUnlessLast(); count != 0) return count;

  // The last reference is still counted, so an observer may take and drop others.
  ReplaceMemory({});
  return ZEVInterfaceImpl<ZEVSurfaceEx>::Release();
}

ZEV_RESULT ZEVSurfaceImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVSurfaceEx, ZEVData, ZEVPropertyStorage, ZEVSurface>(this, iid, ppInterface);
}

ZEV_MEMORY_TYPE ZEVSurfaceImpl::GetMemoryType() {
  return m_SurfaceData.pDevice ? m_SurfaceData.pDevice->GetType() : ZEV_MEMORY_UNKNOWN;
}

ZEVPlane* ZEVSurfaceImpl::GetPlaneAt(int32_t index) {
  return index >= 0 && index < ZEVSurfaceData::kMaxPlanes ? &m_planes[index] : nullptr;
}

ZEVPlane* ZEVSurfaceImpl::GetPlane(ZEV_PLANE_TYPE type) {
  return GetPlaneAt(ZEVSurfaceGetPlaneIndex(GetFormat(), type));
}

ZEV_RESULT ZEVSurfaceImpl::SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
  ZEV_CHECK(width > 0 && height > 0, ZEV_INVALID_ARG);
  ZEV_CHECK(x >= 0 && y >= 0, ZEV_INVALID_ARG);  // the planes would see -1 rounded up to 0
  const ZEV_SURFACE_FORMAT format = GetFormat();
  for (int32_t i = 0; i < GetPlanesCount(); ++i) {
    ZEV_CHECK_RESULT(
        m_planes[i].SetCrop(ZEVSurfaceGetPlaneWidth(format, x, i), ZEVSurfaceGetPlaneHeight(format, y, i),
                            ZEVSurfaceGetPlaneWidth(format, width, i), ZEVSurfaceGetPlaneHeight(format, height, i)),
        L"m_planes[i]->SetCrop( ZEVSurfaceGetPlaneWidth(GetFormat(), x, i), ZEVSurfaceGetPlaneHeight(GetFormat(), y, "
        L"i), ZEVSurfaceGetPlaneWidth(GetFormat(), width, i), ZEVSurfaceGetPlaneHeight(GetFormat(), height, i) )");
  }
  return ZEV_OK;
}

void ZEVSurfaceImpl::MoveIntoView(OwnedSurfaceData view) noexcept {
  m_leftHomes.push_back(std::move(m_SurfaceData));
  m_SurfaceData = std::move(view);
}

void ZEVSurfaceImpl::ReturnToHome(size_t index) noexcept {
  while (m_leftHomes.size() > index) {
    m_SurfaceData = std::move(m_leftHomes.back());
    m_leftHomes.pop_back();
  }
}

void ZEVSurfaceImpl::ReplaceMemory(OwnedSurfaceData memory) noexcept {
  // Observers know the surface by the memory that it had when they were added.
  ReturnToHome(0);
  m_observers.NotifyObservers(&ZEVSurfaceObserver::OnSurfaceReleased, static_cast<ZEVSurface*>(this));
  m_observers.RemoveAllObservers();
  m_SurfaceData = std::move(memory);
}

}  // namespace zev
