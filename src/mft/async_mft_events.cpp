// The event queue: what the transform raises, how clients read it, and its end at Shutdown.
#include <utility>

#include "mft/async_mft_base.h"
#include "mft/com_check.h"
#include "mft/mf_library.h"

namespace zev {

// Null after Shutdown. The queue has a lock of its own, so it is called without ours.
ComPtr<IMFMediaEventQueue> ZEVAsyncMFTBase::GetEventQueue() noexcept {
  // The caller gets a reference of its own, so the queue outlives the call it is used for even
  // when Shutdown takes the member away in the meantime.
  ZEVLock lock(&m_Lock);
  return m_pEventQueue;
}

HRESULT ZEVAsyncMFTBase::GetEvent(DWORD flags, IMFMediaEvent** ppEvent) {
  MFT_REFUSE_IF(ppEvent == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetEvent(): E_POINTER", m_InstanceId);
  const ComPtr<IMFMediaEventQueue> pQueue = GetEventQueue();
  // This can block until an event arrives. Holding the lock here would keep the polling thread
  // from raising the very event that is waited for.
  return pQueue != nullptr ? pQueue->GetEvent(flags, ppEvent) : MF_E_SHUTDOWN;
}

HRESULT ZEVAsyncMFTBase::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* pState) {
  MFT_REFUSE_IF(pCallback == nullptr, E_POINTER, L"AsyncMFTBase(%d)::BeginGetEvent(): E_POINTER", m_InstanceId);
  const ComPtr<IMFMediaEventQueue> pQueue = GetEventQueue();
  return pQueue != nullptr ? pQueue->BeginGetEvent(pCallback, pState) : MF_E_SHUTDOWN;
}

HRESULT ZEVAsyncMFTBase::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) {
  MFT_REFUSE_IF(pResult == nullptr || ppEvent == nullptr, E_POINTER, L"AsyncMFTBase(%d)::EndGetEvent(): E_POINTER",
                m_InstanceId);
  const ComPtr<IMFMediaEventQueue> pQueue = GetEventQueue();
  return pQueue != nullptr ? pQueue->EndGetEvent(pResult, ppEvent) : MF_E_SHUTDOWN;
}

HRESULT ZEVAsyncMFTBase::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                    const PROPVARIANT* pValue) {
  const ComPtr<IMFMediaEventQueue> pQueue = GetEventQueue();
  return pQueue != nullptr ? pQueue->QueueEventParamVar(type, extendedType, status, pValue) : MF_E_SHUTDOWN;
}

HRESULT ZEVAsyncMFTBase::Shutdown() {
  ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::Shutdown()", m_InstanceId);
  ComPtr<IMFMediaEventQueue> pQueue;
  {
    ZEVLock lock(&m_Lock);
    // Only the first call gets past this line, so the queue is taken and OnShutdown run once;
    // later calls get E_FAIL.
    if (std::exchange(m_bShutdown, true)) return E_FAIL;
    pQueue = std::move(m_pEventQueue);
    SetMFTState(MFT_STATE_NOT_RUNNING);
    ClearOutputQueue();
  }
  // The lock has been given up by now, because the polling thread takes it once more to see that
  // it must end. OnShutdown comes after the wait, when no pass is running, unless Shutdown was
  // called from within.
  WaitForPollingThread();
  const HRESULT hr = OnShutdown();
  // Ends the calls that still wait for an event, with MF_E_SHUTDOWN.
  pQueue->Shutdown();
  return hr;
}

HRESULT ZEVAsyncMFTBase::GetShutdownStatus(MFSHUTDOWN_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  ZEVLock lock(&m_Lock);
  MFT_REFUSE_IF(!m_bShutdown, MF_E_INVALIDREQUEST,
                L"AsyncMFTBase(%d)::GetShutdownStatus(): Shutdown is NOT in progress", m_InstanceId);
  *pStatus = MFSHUTDOWN_COMPLETED;
  return S_OK;
}

// Reads the member directly, so the lock must be held. After a failure nothing has been queued,
// and callers must not count the event.
HRESULT ZEVAsyncMFTBase::EnqueueEvent(const MFTMediaEvent& event) noexcept {
  if (m_pEventQueue == nullptr) return MF_E_SHUTDOWN;
  ComPtr<IMFMediaEvent> pEvent;
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateMediaEvent(event.type, GUID_NULL, S_OK, nullptr, &pEvent),
                       L"ZEVAsyncMFTBase(%d)::EnqueueEvent: MFCreateMediaEvent(0x%X) failed, HRESULT(0x%X)",
                       m_InstanceId, event.type);
  if (event.attribute) {
    MFT_RETURN_IF_FAILED(event.attribute->SetOn(pEvent.Get()),
                         L"ZEVAsyncMFTBase(%d)::EnqueueEvent: IMFMediaEvent::SetUINTxx() failed, HRESULT(0x%X)",
                         m_InstanceId);
  }
  MFT_RETURN_IF_FAILED(m_pEventQueue->QueueEvent(pEvent.Get()),
                       L"ZEVAsyncMFTBase(%d)::EnqueueEvent: QueueEvent(0x%X) failed, HRESULT(0x%X)", m_InstanceId,
                       event.type);
  return S_OK;
}

void ZEVAsyncMFTBase::AskForInput(int32_t count, DWORD streamId) noexcept {
  for (int32_t i = 0; i < count && m_State == MFT_STATE_STREAMING; ++i) {
    if (FAILED(EnqueueEvent(MFEventMETransformNeedInput(streamId)))) {
      ZEV_TRACE(ZEV_TRACE_ERROR, L"ZEVAsyncMFTBase(%d)::AskForInput(): Failed to enqueue METransformNeedInput event",
                m_InstanceId);
      break;
    }
    // Counts only events that were raised. If the third of four fails, two are added, which is as
    // many as the client can answer.
    ++m_NeedInputPending;
  }
  ZEV_TRACE(ZEV_TRACE_INFO, L"ZEVAsyncMFTBase(%d)::AskForInput(): Asked for %d inputs, currently queued:%d",
            m_InstanceId, count, m_NeedInputPending);
  m_LastInputRequestTime = zev_high_precision_clock();
}

// Requests follow outputs, so a frame that is lost on its way would otherwise stop the stream for good.
void ZEVAsyncMFTBase::KeepInputFlowing() noexcept {
  // Unanswered requests will still bring input, and queued output will lead to new requests once
  // it is collected. Only with neither is the stream stuck.
  if (m_State != MFT_STATE_STREAMING || HasPendingInputRequests() || HasQueuedOutput()) return;
  if (const int32_t count = GetInputsNeeded(); count > 0) AskForInput(count, 0);
}

void ZEVAsyncMFTBase::AnnounceQueuedOutput() noexcept {
  // The first m_HaveOutputPending samples have had their event. With three queued and one
  // announced, two events go out and the count becomes 3. After a failure the rest stay
  // unannounced until the next call, which PollForOutput makes at its start.
  while (std::cmp_less(m_HaveOutputPending, m_OutputQueue.size()) &&
         SUCCEEDED(EnqueueEvent(MFEventMETransformHaveOutput()))) {
    m_LastOutputEventTime = zev_high_precision_clock();
    ++m_HaveOutputPending;
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVAsyncMFTBase(%d)::PollForOutput(): Have Output Event Queued:%d", m_InstanceId,
              m_HaveOutputPending);
  }
}

// One that cannot be raised now waits for the next output.
void ZEVAsyncMFTBase::AnnounceMarkers() noexcept {
  while (!m_Markers.empty() && SUCCEEDED(EnqueueEvent(MFEventMETransformMarker(m_Markers.front())))) {
    // Removed only once its event is out, so markers keep their order and none is lost to a
    // failure.
    m_Markers.pop_front();
  }
}

void ZEVAsyncMFTBase::NotifyDrainComplete() noexcept {
  if (!HasQueuedOutput()) AnnounceMarkers();  // no output will come for them to follow
  // Drain messages that piled up get one event each. The count falls even if an event cannot be
  // raised, so that one is not tried again.
  for (; m_DrainsPending > 0; --m_DrainsPending) EnqueueEvent(MFEventMETransformDrainComplete());

  // A stopped transform must stay stopped: StartPollingThread takes any other state to mean that a
  // thread is running, and would not start one.
  if (m_State != MFT_STATE_NOT_RUNNING) SetMFTState(MFT_STATE_IDLE);
  TakeBackInputRequests();
  // With two samples announced at this point, those two still belong to the old stream, and the
  // discontinuity falls on the one after them.
  m_OutputSamplesPendingToClient = m_HaveOutputPending;
  m_bDiscontinuity = true;
  // After too many failures the older engine may still be the one that is read. Flushing also
  // moves m_pOutputEngine on to the current engine.
  FlushEngines();
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d) MFT Polling Thread: QueryOutput() completed draining", m_InstanceId);
}

}  // namespace zev
