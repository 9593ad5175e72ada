// What all devices share: memory type, lock, pool limit, counters, and "not supported" for everything else. Any thread.
#pragma once

#include <atomic>
#include <string>

#include "base/interface_impl.h"
#include "base/performance_scopes.h"
#include "base/sync.h"
#include "zev/context.h"
#include "zev/device.h"
#include "zev/performance_counter.h"
#include "zev/surface_data.h"

namespace zev {

class ZEVDeviceImpl : public virtual ZEVDevice {
 public:
  // Times one operation into the device's CPU counter and the event log. The device must outlive it.
  class TimedOperation {
   public:
    TimedOperation(const ZEVDeviceImpl* pDevice, const char* name)
        : m_counterScope(pDevice->m_pCounterCPU.Get(), name), m_eventScope(name, pDevice->GetName()) {}

   private:
    ZEVPerformanceCounterScope m_counterScope;
    ZEVPerformanceEventScope m_eventScope;
  };

  ZEVDeviceImpl(ZEV_MEMORY_TYPE type, uint32_t surfacePoolLimit, ZEVContextEx* pContext);

  ZEV_MEMORY_TYPE ZEV_CALL GetType() override { return m_type; }

  ZEV_RESULT ZEV_CALL AllocBuffer(size_t, void**) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL AttachInnerBuffer(size_t, void*) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL ReleaseBuffer(void*, bool) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL CopyBuffer(void*, size_t, void*, size_t, size_t) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL CopyBufferToHost(void*, void*, size_t, size_t, bool) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL CopyBufferFromHost(void*, size_t, const void*, size_t, bool) override {
    return ZEV_NOT_SUPPORTED;
  }
  ZEV_RESULT ZEV_CALL FillBuffer(void*, size_t, size_t, const void*, size_t) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL ZeroBuffer(void*, size_t, size_t) override { return ZEV_NOT_SUPPORTED; }

  ZEV_RESULT ZEV_CALL CreateSurface(ZEV_SURFACE_FORMAT, int32_t, int32_t, ZEVSurfaceData*) override {
    return ZEV_NOT_SUPPORTED;
  }
  ZEV_RESULT ZEV_CALL AttachInnerSurface(ZEV_SURFACE_FORMAT, int32_t, int32_t, int32_t, void*,
                                         ZEVSurfaceData*) override {
    return ZEV_NOT_SUPPORTED;
  }
  ZEV_RESULT ZEV_CALL ReleaseSurface(ZEVSurfaceData*, ZEV_SURFACE_ORIGIN) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurfaceData*, int32_t, int32_t, ZEVSurfaceData*, int32_t, int32_t, int32_t,
                                        int32_t) override {
    return ZEV_NOT_SUPPORTED;
  }
  ZEV_RESULT ZEV_CALL MapSurfaceToHost(ZEVSurfaceData*, ZEVSurfaceData*, int32_t, int32_t, int32_t, int32_t, bool, bool,
                                       ResourceHolder**) override {
    return ZEV_NOT_SUPPORTED;
  }
  ZEV_RESULT ZEV_CALL InteropSurface(ZEVSurfaceData*, ZEVSurfaceData*, bool, ResourceHolder**) override {
    return ZEV_NOT_SUPPORTED;
  }

  ZEV_RESULT ZEV_CALL FinishQueue() override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL FlushQueue() override { return ZEV_OK; }

  ZEV_RESULT ZEV_CALL Lock() override;
  ZEV_RESULT ZEV_CALL Unlock() override;

  ZEV_RESULT ZEV_CALL SetSurfacePoolLimit(uint32_t limit) override;
  uint32_t ZEV_CALL GetSurfacePoolLimit() override { return m_surfacePoolLimit; }

  // Not counted. A surface may keep its device beyond the context's life, so releasing memory must not use it.
  ZEVContextEx* GetContext() const { return m_pContext; }

  // The name of the memory type, such as "DX11".
  const char* GetName() const { return m_name.c_str(); }

  // Null unless the context asked for them before the device was created.
  ZEVPerformanceCounter* GetCounterCPU() const { return m_pCounterCPU.Get(); }
  ZEVPerformanceCounter* GetCounterGPU() const { return m_pCounterGPU.Get(); }

  // The lock behind Lock and Unlock, for a ZEVLock.
  ZEVCriticalSection* GetDeviceLock() { return &m_deviceLock; }

 private:
  const ZEV_MEMORY_TYPE m_type;
  ZEVCriticalSection m_deviceLock;
  ZEVContextEx* const m_pContext;
  ZEVInterfacePtr_T<ZEVPerformanceCounter> m_pCounterCPU;
  ZEVInterfacePtr_T<ZEVPerformanceCounter> m_pCounterGPU;
  std::atomic<uint32_t> m_surfacePoolLimit;
  const std::string m_name;
};

// The base of a concrete device whose own interface is `Interface`.
template <typename Interface>
class ZEVDeviceImpl_T : public ZEVInterfaceImpl<Interface>, public ZEVDeviceImpl {
 public:
  ZEVDeviceImpl_T(ZEV_MEMORY_TYPE type, uint32_t surfacePoolLimit, ZEVContextEx* pContext)
      : ZEVDeviceImpl(type, surfacePoolLimit, pContext) {}

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<Interface, ZEVDevice>(this, iid, ppInterface);
  }
};

}  // namespace zev
