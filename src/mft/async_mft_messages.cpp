// The streaming messages.
#include "mft/async_mft_base.h"
#include "mft/com_check.h"

namespace zev {

// Looks the message up in the table and hands param to the handler of the matching row, whose
// HRESULT goes back to the client unchanged. A message without a row ends in OnMessageUnhandled().
// m_Lock is not taken here, because the drain, start of stream and end of streaming handlers wait
// for the polling thread and must do so without it.
HRESULT ZEVAsyncMFTBase::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
  struct Handler {
    MFT_MESSAGE_TYPE message;
    const wchar_t* name;
    // noexcept is part of the pointer's type, so a handler that may throw does not compile into
    // the table. ProcessMessage() has no try block of its own and relies on that.
    HRESULT (ZEVAsyncMFTBase::*handle)(ULONG_PTR) noexcept;
  };
  static constexpr Handler kHandlers[] = {
      {MFT_MESSAGE_COMMAND_FLUSH, L"MFT_MESSAGE_COMMAND_FLUSH", &ZEVAsyncMFTBase::OnMessageFlush},
      {MFT_MESSAGE_COMMAND_DRAIN, L"MFT_MESSAGE_COMMAND_DRAIN", &ZEVAsyncMFTBase::OnMessageDrain},
      {MFT_MESSAGE_SET_D3D_MANAGER, L"MFT_MESSAGE_SET_D3D_MANAGER", &ZEVAsyncMFTBase::OnMessageSetD3DManager},
      {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, L"MFT_MESSAGE_NOTIFY_BEGIN_STREAMING",
       &ZEVAsyncMFTBase::OnMessageBeginStreaming},
      {MFT_MESSAGE_NOTIFY_END_STREAMING, L"MFT_MESSAGE_NOTIFY_END_STREAMING", &ZEVAsyncMFTBase::OnMessageEndStreaming},
      {MFT_MESSAGE_NOTIFY_END_OF_STREAM, L"MFT_MESSAGE_NOTIFY_END_OF_STREAM", &ZEVAsyncMFTBase::OnMessageEndOfStream},
      {MFT_MESSAGE_NOTIFY_START_OF_STREAM, L"MFT_MESSAGE_NOTIFY_START_OF_STREAM",
       &ZEVAsyncMFTBase::OnMessageStartOfStream},
      {MFT_MESSAGE_COMMAND_MARKER, L"MFT_MESSAGE_COMMAND_MARKER", &ZEVAsyncMFTBase::OnMessageMarker},
  };

  // Means the lock of an asynchronous transform, which the client opens through the attributes,
  // not m_Lock. Until then no handler runs, not even the one for the device manager.
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::ProcessMessage(): MFT is locked",
                m_InstanceId);
  for (const Handler& handler : kHandlers) {
    if (handler.message != message) continue;
    // Shows the low 32 bits of param: a manager pointer of 0x100000010 is printed as 16.
    ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::ProcessMessage(): MFT Message %s(%u)", m_InstanceId, handler.name,
              static_cast<uint32_t>(param));
    return (this->*handler.handle)(param);
  }
  ZEV_TRACE(ZEV_TRACE_WARNING, L"AsyncMFTBase(%d)::ProcessMessage(): Unhandled MFT Message(0x%X), param(%u)",
            m_InstanceId, message, static_cast<uint32_t>(param));
  return OnMessageUnhandled(message, param);
}

HRESULT ZEVAsyncMFTBase::OnMessageFlush(ULONG_PTR) noexcept {
  ZEVLock lock(&m_Lock);
  // Without an engine the state, the queue and the requests all stay as they are.
  if (m_pEngine == nullptr) {
    ZEV_TRACE(ZEV_TRACE_INFO,
              L"AsyncMFTBase(%d)::OnMessageFlush() completed but did not do anything because Engine is NULL",
              m_InstanceId);
    return S_OK;
  }
  // Has to be worked out before the steps below, which empty the queue and turn streaming into
  // idle; afterwards it would be true for a stream that was just flushed. It chooses the trace
  // text and nothing else.
  const bool nothingToDo = (m_State == MFT_STATE_NOT_RUNNING || m_State == MFT_STATE_IDLE) && !HasQueuedOutput();

  FlushEngines();
  ClearOutputQueue();
  TakeBackInputRequests();
  m_bDiscontinuity = true;
  // A drain that the flush cuts short is still reported as complete, so a client that waits for
  // that report is not left waiting.
  if (m_State == MFT_STATE_DRAINING) NotifyDrainComplete();
  if (m_State == MFT_STATE_STREAMING) SetMFTState(MFT_STATE_IDLE);

  if (nothingToDo) {
    ZEV_TRACE(ZEV_TRACE_INFO,
              L"AsyncMFTBase(%d)::OnMessageFlush() completed but did not do anything because MFT is not streaming",
              m_InstanceId);
  } else {
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d)::OnMessageFlush() completed", m_InstanceId);
  }
  return S_OK;
}

// Returns once the polling thread has taken the drain up; the event says when it is complete.
HRESULT ZEVAsyncMFTBase::OnMessageDrain(ULONG_PTR) noexcept {
  if (!BeginDrain()) return S_OK;
  ZEV_TRACE(ZEV_TRACE_DEBUG,
            L"AsyncMFTBase(%d)::OnMessageDrain() m_PollThreadEvent set, waiting pollThread being triggered...",
            m_InstanceId);
  // Waits without m_Lock, which BeginDrain() released on return, so that the polling thread can
  // take it. A call from within must not wait for itself, and when the process ends the other
  // threads are already gone and nobody would set the event.
  if (!IsCalledFromWithin() && !zev_is_process_terminating()) m_DrainEvent.Lock();
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d)::OnMessageDrain() ended", m_InstanceId);
  return S_OK;
}

// Answers whether anything is left for the polling thread to do.
bool ZEVAsyncMFTBase::BeginDrain() noexcept {
  ZEVLock lock(&m_Lock);
  // Counted before the state is looked at, so a drain that arrives during another one raises the
  // count from 1 to 2, although the engine is drained once.
  ++m_DrainsPending;
  if (m_State == MFT_STATE_DRAINING) {
    ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::OnMessageDrain() - re-entrant Drain, already draining", m_InstanceId);
    return true;
  }
  // With nothing in the engine to wait for, the drain is complete at once. The false keeps
  // OnMessageDrain() from waiting for an event that no drain would set.
  if (m_State != MFT_STATE_STREAMING || m_pEngine == nullptr) {
    NotifyDrainComplete();
    ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::OnMessageDrain() current state is idle or not running!",
              m_InstanceId);
    return false;
  }
  m_DrainFailures = 0;
  SetMFTState(MFT_STATE_DRAINING);
  DrainEngine();
  return true;
}

HRESULT ZEVAsyncMFTBase::OnMessageSetD3DManager(ULONG_PTR manager) noexcept {
  // The ComPtr holds a reference of its own for the length of the call. A param of 0 takes the
  // manager away.
  if (const ComPtr<IUnknown> pManager = reinterpret_cast<IUnknown*>(manager); pManager != nullptr) {
    AdoptDeviceManager(pManager.Get());
    return S_OK;
  }
  DropDeviceManager();
  // DropDeviceManager() has released m_Lock by now; the polling thread could not end while it was
  // held.
  WaitForPollingThread();
  ZEV_TRACE(ZEV_TRACE_DEBUG,
            L"ZEVAsyncMFTBase(%d)::OnMessageSetD3DManager(NULL), polling thread terminated, component destroyed",
            m_InstanceId);
  return S_OK;
}

void ZEVAsyncMFTBase::AdoptDeviceManager(IUnknown* pManager) noexcept {
  ZEVLock lock(&m_Lock);
  bool replaced = m_pDeviceManager->SetDXGIDeviceManager(ZEVCOMInterfacePtr_T<IMFDXGIDeviceManager>(pManager).Get());
  // The manager is of one kind, so the query for the other gives null, and both setters are told.
  // The |= does not short-circuit: this call is made even if the first one already reported a
  // change.
  replaced |= m_pDeviceManager->SetD3D9DeviceManager(ZEVCOMInterfacePtr_T<IDirect3DDeviceManager9>(pManager).Get());

  // The device manager itself only compares a pipeline's device with an earlier one of the same kind.
  const D3DDeviceLocker locker(m_pDeviceManager.get());
  replaced |= m_pDeviceManager->IsDeviceChanged();
  if (replaced && m_pEngine != nullptr) OnDeviceChange();

  ComPtr<IDirect3DDevice9> pDevice;
  // A Direct3D 9 device without the Ex interface is not used: the client's managers are released
  // and a device of our own takes its place.
  if (SUCCEEDED(locker.GetDX9(&pDevice)) && ZEVCOMInterfacePtr_T<IDirect3DDevice9Ex>(pDevice) == nullptr) {
    m_pDeviceManager->ReleaseManagers();
    m_pDeviceManager->CreateOwnDX9Device();
  }
}

void ZEVAsyncMFTBase::DropDeviceManager() noexcept {
  ZEVLock lock(&m_Lock);
  if (m_pEngine != nullptr) {
    // The order matters: the drain is finished and the engine flushed while it still works, then
    // it is terminated, and the managers are released last, when no engine uses their device any
    // more.
    FinishDrain();
    SetMFTState(MFT_STATE_NOT_RUNNING);
    FlushEngines();
    m_pEngine->Terminate();
    m_bEngineTerminated = true;
  }
  m_pDeviceManager->ReleaseManagers();
}

HRESULT ZEVAsyncMFTBase::OnMessageBeginStreaming(ULONG_PTR) noexcept {
  ZEVLock lock(&m_Lock);
  // A running stream is left alone. Otherwise whatever the last one left behind, be it a drain,
  // requests or output, goes before a reset. The first input is asked for in StartStream().
  if (m_State == MFT_STATE_STREAMING) return S_OK;
  FinishDrain();
  TakeBackInputRequests();
  ClearOutputQueue();
  return ResetIfRequested();
}

HRESULT ZEVAsyncMFTBase::OnMessageStartOfStream(ULONG_PTR) noexcept {
  // A thread that was told to stop has to be gone first, and cannot go while the lock is held.
  const bool mayWait = !IsCalledFromWithin();
  do {
    WaitForPollingThread();
    ZEVLock lock(&m_Lock);
    // Tested again under the lock, as a new request to stop may have come in since the wait. The
    // lock ends with the loop body, so the next wait is without it.
    if (!StopRequested()) return StartStream();
  } while (mayWait && !zev_is_process_terminating());
  return MF_E_INVALIDREQUEST;
}

// Called with m_Lock held. A stream that already runs gets neither a reset nor a new thread, but
// is asked for input again.
HRESULT ZEVAsyncMFTBase::StartStream() noexcept {
  FinishDrain();
  if (m_bShutdown) return MF_E_SHUTDOWN;
  if (m_State != MFT_STATE_STREAMING) {
    MFT_RETURN_IF_FAILED(ResetIfRequested());
    // The state changes after the thread has started, so a failure leaves the transform in its old
    // state.
    MFT_RETURN_IF_FAILED(StartPollingThread());
    SetMFTState(MFT_STATE_STREAMING);
  }
  MFT_REFUSE_IF(m_pEngine == nullptr, S_OK, L"ZEVAsyncMFTBase(%d)::OnMessageStartOfStream: Engine not initialized",
                m_InstanceId);
  AskForInput(m_pEngine->GetMaxInputSamples(), 0);
  return S_OK;
}

HRESULT ZEVAsyncMFTBase::OnMessageEndStreaming(ULONG_PTR) noexcept {
  {
    // The inner block releases the lock before the wait for the polling thread.
    ZEVLock lock(&m_Lock);
    FinishDrain();
    SetMFTState(MFT_STATE_NOT_RUNNING);
  }
  WaitForPollingThread();
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVAsyncMFTBase(%d)::OnMessageEndStreaming completed, polling thread terminated",
            m_InstanceId);
  return S_OK;
}

HRESULT ZEVAsyncMFTBase::OnMessageMarker(ULONG_PTR context) noexcept try {
  ZEVLock lock(&m_Lock);
  // Markers are kept in the order of arrival. push_back() may run out of memory, and the handler
  // is noexcept, so the exception becomes an HRESULT here.
  m_Markers.push_back(context);
  return S_OK;
} catch (...) {
  return HResultFromException();
}

}  // namespace zev
