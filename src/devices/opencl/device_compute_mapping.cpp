// Mapping a compute surface to the host: a copy of the region, which its holder writes back.
#include <limits>
#include <new>
#include <utility>

#include "base/math.h"
#include "devices/opencl/device_compute_impl.h"
#include "devices/opencl/image_format.h"

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = ZEVDeviceComputeImpl::kTraceScope;

constexpr int32_t kHostPitchAlignment = 256;

// The planes lie one after the other in one block. The images are the surface's, which must outlive the holder.
class ResourceHolderInternal : public ZEVInterfaceImpl<ZEVDevice::MappingHolder> {
 public:
  ResourceHolderInternal(ZEVDeviceCompute* pDevice, const ZEVSurfaceData& surface, int32_t x, int32_t y, int32_t width,
                         int32_t height)
      : m_pDevice(pDevice), m_format(surface.format) {
    const int32_t rowSize = ZEVSurfaceGetPlaneWidth(m_format, width, 0) * ZEVSurfaceGetPlanePixelSize(m_format, 0);
    uint64_t size = 0;
    for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(m_format); ++plane) {
      const PlaneRegion region = GetPlaneRegion(m_format, plane, x, y, width, height);
      const int32_t pitch = ZEVSurfaceGetPlaneHPitch(m_format, AlignUp(rowSize, kHostPitchAlignment), plane);
      m_planes.push_back({surface.native[plane], region, static_cast<size_t>(size), pitch});
      size += static_cast<uint64_t>(pitch) * region.size[1];
    }
    if (size > std::numeric_limits<ptrdiff_t>::max()) throw std::bad_alloc();
    m_pBlock = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  }

  ~ResourceHolderInternal() override { WriteBack(); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDevice::MappingHolder, ZEVDevice::ResourceHolder>(this, iid, ppInterface);
  }

  ZEV_RESULT ZEV_CALL Unmap() override { return WriteBack(); }

  ZEV_RESULT Read() {
    for (const Plane& plane : m_planes) {
      ZEV_CHECK_RESULT(m_pDevice->CopyImageToHost(&m_pBlock[plane.offset], plane.pImage, plane.region.origin,
                                                  plane.region.size, plane.pitch, true),
                       L"CopyImageToHost(pHostMem + offset, plane, origin, region, planeHPitch, true)");
    }
    return ZEV_OK;
  }

  void EnableWriteBack() { m_writeBack = true; }

  void Describe(ZEVSurfaceData& host) {
    for (int32_t index = 0; const Plane& plane : m_planes) {
      host.native[index] = &m_pBlock[plane.offset];
      host.pitch[index] = plane.pitch;
      host.pPlanesWidth[index] = plane.pitch / ZEVSurfaceGetPlanePixelSize(m_format, index);
      host.pPlanesHeight[index] = static_cast<int32_t>(plane.region.size[1]);
      ++index;
    }
    host.format = m_format;
  }

 private:
  struct Plane {
    void* pImage;
    PlaneRegion region;
    size_t offset;
    int32_t pitch;
  };

  ZEV_RESULT WriteBack() {
    if (!std::exchange(m_writeBack, false)) return ZEV_OK;
    ZEV_RESULT firstFailure = ZEV_OK;
    for (const Plane& plane : m_planes) {
      const ZEV_RESULT result = m_pDevice->CopyImageFromHost(plane.pImage, plane.region.origin, &m_pBlock[plane.offset],
                                                             plane.region.size, plane.pitch, true);
      if (firstFailure == ZEV_OK) firstFailure = result;
    }
    return firstFailure;
  }

  const ZEVDeviceComputePtr m_pDevice;
  const ZEV_SURFACE_FORMAT m_format;
  std::vector<Plane> m_planes;
  std::unique_ptr<uint8_t[]> m_pBlock;
  bool m_writeBack = false;
};

}  // namespace

ZEV_RESULT ZEVDeviceComputeImpl::MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y,
                                                  int32_t width, int32_t height, bool read, bool write,
                                                  ResourceHolder** ppHolder) try {
  const TimedOperation timed(this, "MapSurfaceToHost");
  ZEV_CHECK(pSrc && pDst && ppHolder, ZEV_INVALID_POINTER);
  // Left to the driver, a bad region of a write-only mapping would show only when it is written back.
  ZEV_CHECK(width > 0 && height > 0 && pSrc->Contains(x, y, width, height), ZEV_INVALID_ARG);
  ZEVDevice* pHostDevice = GetContext()->GetDeviceHost();
  ZEV_CHECK(pHostDevice != nullptr, ZEV_NO_DEVICE);

  auto pHolder = ZEVMakeObject<ResourceHolderInternal>(this, *pSrc, x, y, width, height);
  if (const ZEV_RESULT result = read ? pHolder->Read() : ZEV_OK; result != ZEV_OK) return result;
  if (write) pHolder->EnableWriteBack();  // only now: a block whose read failed must not reach the surface

  pHolder->Describe(*pDst);
  pDst->pDevice = pHostDevice;
  *ppHolder = pHolder.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
