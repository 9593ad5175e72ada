// A mark in a compute device's queue, made by its PutSyncPoint. One thread at a time.
#pragma once

#include "devices/opencl/device_compute_impl.h"

namespace zev {

class ZEVDeviceComputeSyncPointImpl : public ZEVInterfaceImpl<ZEVDeviceComputeSyncPoint> {
 public:
  explicit ZEVDeviceComputeSyncPointImpl(ZEVDeviceComputeImpl* pDevice);

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  // Never answers true for work that may be pending. A queue that tells nothing, poll after poll, is waited for in
  // the end, so that polling ends.
  bool ZEV_CALL IsCompleted() override;

  // Once it returns, the sync point is complete: when the queue refuses even to be waited for, nothing more can be
  // learnt of it, as of a sync point without a marker.
  void ZEV_CALL Wait() override;

 private:
  void Complete();

  const ZEVDeviceComputeImplPtr m_pDevice;  // and with it the library that the event belongs to
  CLOwned<cl_event> m_marker;               // null once complete, or while none could be enqueued
  bool m_completed = false;
  bool m_flushed = false;  // since the marker was enqueued
  int m_pollsUntold = 0;   // in a row, without a marker or its status
};

}  // namespace zev
