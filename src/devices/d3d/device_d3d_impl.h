// What the Direct3D 9 and Direct3D 11 devices do alike: one COM object holds all planes of a surface, allocated ones
// come from a pool, and waiting for the GPU means polling an event query. Any thread.
#pragma once

#include <unknwn.h>

#include <cstdint>

#include "devices/d3d/native_surface.h"
#include "devices/d3d/surface_pool.h"
#include "devices/device_impl.h"

namespace zev {

template <typename Interface>
class ZEVDeviceD3DImpl_T : public ZEVDeviceImpl_T<Interface> {
 public:
  using ZEVDeviceImpl_T<Interface>::ZEVDeviceImpl_T;

  ZEV_RESULT ZEV_CALL ReleaseNativeSurface(void* pNative) override {
    const ZEVDeviceImpl::TimedOperation timed(this, "ReleaseNativeSurface");
    if (pNative != nullptr) static_cast<IUnknown*>(pNative)->Release();
    return ZEV_OK;
  }

  ZEV_RESULT ZEV_CALL ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) override {
    if (pSurfaceData == nullptr) return ZEV_INVALID_POINTER;
    const ZEVDevicePtr pKeepAlive = pSurfaceData->pDevice;  // the record may hold this device's last reference
    const ZEVDeviceImpl::TimedOperation timed(this, "ReleaseSurface");

    auto* pNative = static_cast<IUnknown*>(pSurfaceData->native[0]);
    if (origin == ZEV_SURFACE_ORIGIN_ALLOCATED) {
      m_pool.GiveBack(pNative, this->GetSurfacePoolLimit());
    } else if (pNative != nullptr) {
      pNative->Release();
    }
    pSurfaceData->Reset();
    return ZEV_OK;
  }

 protected:
  // How MapSurfaceToHost ends: maps through `pMapping`, shows `source` from `origin` on as a host surface in `pView`,
  // and hands the mapping out as the view's holder.
  template <typename Mapping>
  ZEV_RESULT HandOutHostView(ZEVInterfacePtr_T<Mapping> pMapping, bool read, const ZEVSurfaceData& source,
                             ZEVPoint origin, ZEVSurfaceData* pView, ZEVDevice::ResourceHolder** ppHolder) {
    MappedPixels pixels = {};
    if (const ZEV_RESULT result = pMapping->Map(read, &pixels); result != ZEV_OK) return result;
    DescribeHostView(this->GetContext()->GetDeviceHost(), source, pixels, origin, pView);
    *ppHolder = pMapping.Detach();
    return ZEV_OK;
  }

  SurfacePool m_pool;
};

// The four-character codes of video formats, first character in the lowest byte.
inline constexpr uint32_t kFourCCNV12 = 0x3231564E;
inline constexpr uint32_t kFourCCYUY2 = 0x32595559;
inline constexpr uint32_t kFourCCI420 = 0x30323449;

// Direct3D surfaces are allocated in even sizes, as the formats with shared chroma need.
constexpr uint32_t RoundUpToEven(int32_t size) { return (static_cast<uint32_t>(size) + 1) & ~1U; }

// Polls an event query until it answers something other than S_FALSE, and returns that. A failure ends the wait too:
// a removed device never completes anything.
template <typename Poll>
HRESULT WaitForEventQuery(const Poll& poll) {
  constexpr uint32_t kPollsPerSleep = 10;  // most copies are done before the first sleep
  for (uint32_t polls = 1;; ++polls) {
    if (const HRESULT hr = poll(); hr != S_FALSE) return hr;
    if (polls % kPollsPerSleep == 0) Sleep(1);
  }
}

}  // namespace zev
