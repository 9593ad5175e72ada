// A mark in a compute device's queue, made by its PutSyncPoint. One thread at a time.
#pragma once

#include "devices/opencl/device_compute_impl.h"

namespace zev {

class ZEVDeviceComputeSyncPointImpl : public ZEVInterfaceImpl<ZEVDeviceComputeSyncPoint> {
 public:
  explicit ZEVDeviceComputeSyncPointImpl(ZEVDeviceComputeImpl* pDevice);

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  bool ZEV_CALL IsCompleted() override;
  void ZEV_CALL Wait() override;

 private:
  void Complete();

  const ZEVDeviceComputeImplPtr m_pDevice;  // and with it the library that the event belongs to
  CLOwned<cl_event> m_marker;               // null once complete, or while none could be enqueued
  bool m_completed = false;
};

}  // namespace zev
