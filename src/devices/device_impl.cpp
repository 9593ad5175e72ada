/*
 * Fills in the state that concrete devices share and implements their lock and surface pool limit.
 * The constructor's initializers finish the name before its body runs, because the counters are
 * named after it. The limit is atomic, so setting and reading it takes no device lock.
 */
#include "devices/device_impl.h"

#include "base/text.h"

namespace zev {
namespace {

// Null when it cannot be made: a device works without its counters.
ZEVPerformanceCounterPtr CreateDeviceCounter(const std::string& deviceName, const char* pProcessor) {
  ZEVPerformanceCounterPtr pCounter;
  ZEVPerformanceMonitor::Get()->CreateCounter(("ZEVDevice." + deviceName + "." + pProcessor).c_str(),
                                              pCounter.Receive());
  return pCounter;
}

}  // namespace

ZEVDeviceImpl::ZEVDeviceImpl(ZEV_MEMORY_TYPE type, uint32_t surfacePoolLimit, ZEVContextEx* pContext)
    : m_type(type),
      m_pContext(pContext),
      m_surfacePoolLimit(surfacePoolLimit),
      m_name(zev_wstring_to_utf8(ZEVGetMemoryTypeName(type))) {
  if (pContext->GetPerformanceMonitoring()) m_pCounterCPU = CreateDeviceCounter(m_name, "CPU");
  // The reserved flag alone gives a GPU counter without a CPU one, so check each counter for null
  // separately.
  if (pContext->GetPerformanceMonitoring() || pContext->GetReservedFlag()) {
    m_pCounterGPU = CreateDeviceCounter(m_name, "GPU");
  }
}

ZEV_RESULT ZEVDeviceImpl::Lock() {
  m_deviceLock.Lock();
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceImpl::Unlock() {
  m_deviceLock.Unlock();
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceImpl::SetSurfacePoolLimit(uint32_t limit) {
  m_surfacePoolLimit = limit;
  return ZEV_OK;
}

}  // namespace zev
