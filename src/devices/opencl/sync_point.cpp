#include "devices/opencl/sync_point.h"

#include <utility>

namespace zev {
namespace {

// A refused marker or status query may be a passing shortage, or the queue may never answer again.
constexpr int kPollsBeforeWaiting = 16;

}  // namespace

ZEVDeviceComputeSyncPointImpl::ZEVDeviceComputeSyncPointImpl(ZEVDeviceComputeImpl* pDevice)
    : m_pDevice(pDevice), m_marker(pDevice->EnqueueMarker()), m_completed(!pDevice->GetNativeCommandQueue()) {}

ZEV_RESULT ZEVDeviceComputeSyncPointImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVDeviceComputeSyncPoint>(this, iid, ppInterface);
}

bool ZEVDeviceComputeSyncPointImpl::IsCompleted() {
  if (m_completed) return true;
  const CLFunctionTable& cl = m_pDevice->CL();
  if (!m_marker) {
    // A later marker serves as well, since the queue is in order.
    m_marker = m_pDevice->EnqueueMarker();
    m_flushed = false;
  }
  cl_int executionStatus = CL_QUEUED;
  if (m_marker &&
      GetInfo(cl.clGetEventInfo, m_marker.get(), CL_EVENT_COMMAND_EXECUTION_STATUS, &executionStatus) == CL_SUCCESS) {
    m_pollsUntold = 0;
    if (IsFinalStatus(executionStatus)) {
      Complete();
    } else if (!std::exchange(m_flushed, true)) {
      // A driver need not start the marker before the queue is flushed, and the caller may not have done so after it.
      cl.clFlush(m_pDevice->GetNativeCommandQueue());
    }
  } else if (++m_pollsUntold == kPollsBeforeWaiting) {
    Wait();
  }
  return m_completed;
}

void ZEVDeviceComputeSyncPointImpl::Wait() {
  if (m_completed) return;
  const CLFunctionTable& cl = m_pDevice->CL();
  cl_event marker = m_marker.get();
  const cl_int status = marker ? cl.clWaitForEvents(1, &marker) : CL_INVALID_EVENT;
  const bool ended = status == CL_SUCCESS || status == CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST;
  if (!ended) cl.clFinish(m_pDevice->GetNativeCommandQueue());
  Complete();
}

void ZEVDeviceComputeSyncPointImpl::Complete() {
  m_marker.reset();
  m_completed = true;
}

}  // namespace zev
