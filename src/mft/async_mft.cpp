#include "mft/async_mft.h"

#include "mft/com_check.h"
#include "mft/trace_text.h"

namespace zev {

IUnknown* ZEVAsyncMFT::FindInterface(REFIID riid) noexcept {
  if (riid == __uuidof(IMFTransform)) return static_cast<IMFTransform*>(this);
  if (riid == __uuidof(IMFMediaEventGenerator)) return static_cast<IMFMediaEventGenerator*>(this);
  if (riid == __uuidof(IMFShutdown)) return static_cast<IMFShutdown*>(this);
  if (riid == IID_IMFRealTimeClientEx) return static_cast<IMFRealTimeClientEx*>(this);

  ZEV_TRACE(ZEV_TRACE_WARNING, L"AsyncMFTBase(%d) ERROR: QueryInterface() - Unknown interface %s requested",
            m_InstanceId, GuidToText(riid).data());
  if (riid == IID_IOPMVideoOutput) return static_cast<IOPMVideoOutput*>(this);
  if (riid == IID_IMFQualityAdvise) return static_cast<IMFQualityAdvise*>(this);
  if (riid == __uuidof(IUnknown)) return static_cast<IMFTransform*>(this);
  return nullptr;
}

HRESULT ZEVAsyncMFT::QueryInterface(REFIID riid, void** ppv) {
  return ppv != nullptr ? HandOutInterface(FindInterface(riid), ppv) : E_POINTER;
}

ULONG ZEVAsyncMFT::Release() {
  const ULONG count = --m_RefCount;
  // In an exiting process the polling thread was killed wherever it stood, and the driver may be gone already.
  if (count != 0 || zev_is_process_terminating()) return count;

  // The last reference can go with a client's sample that the transform itself lets go of, perhaps on the polling
  // thread. That call has to come to its end first.
  if (IsCalledFromWithin()) {
    QueueUserWorkItem(Destroy, this, WT_EXECUTEDEFAULT);
  } else {
    Destroy(this);
  }
  return 0;
}

DWORD WINAPI ZEVAsyncMFT::Destroy(void* pThis) noexcept {
  const std::unique_ptr<ZEVAsyncMFT> pTransform(static_cast<ZEVAsyncMFT*>(pThis));
  pTransform->StopPollingThread();
  return 0;
}

HRESULT ZEVDecoderAsyncMFT::SetOutputType(DWORD streamId, IMFMediaType* pType, DWORD flags) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"ZEVDecoderAsyncMFT(%d)::SetOutputType(StreamID=%d): MFT is locked", m_InstanceId, streamId);
  return ZEVAsyncMFT::SetOutputType(streamId, pType, flags);
}

HRESULT ZEVDecoderAsyncMFT::GetOutputCurrentType(DWORD streamId, IMFMediaType** ppType) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"ZEVDecoderAsyncMFT(%d)::GetOutputCurrentType(StreamID=%d): MFT is locked", m_InstanceId, streamId);
  return ZEVAsyncMFT::GetOutputCurrentType(streamId, ppType);
}

}  // namespace zev
