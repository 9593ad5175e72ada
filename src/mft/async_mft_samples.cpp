// The way of the samples: in at ProcessInput, out at ProcessOutput.
#include <algorithm>
#include <utility>

#include "mft/async_mft_base.h"
#include "mft/com_check.h"
#include "mft/media_buffer.h"
#include "mft/milliseconds.h"
#include "mft/trace_config.h"
#include "mft/trace_text.h"

namespace zev {

// The engine works the number out from the requests still open and the outputs announced but not
// collected. Without an engine nothing is needed.
int32_t ZEVAsyncMFTBase::GetInputsNeeded() const noexcept {
  return m_pEngine != nullptr ? m_pEngine->GetInputsNeeded(m_NeedInputPending, m_HaveOutputPending) : 0;
}

HRESULT ZEVAsyncMFTBase::GetInputStatus(DWORD streamId, DWORD* pFlags) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"AsyncMFTBase(%d)::GetInputStatus(StreamID=%d): MFT is locked", m_InstanceId, streamId);
  MFT_REFUSE_IF(pFlags == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetInputStatus(StreamID=%d): E_POINTER", m_InstanceId,
                streamId);
  MFT_REFUSE_IF(!IsValidInputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::GetInputStatus(StreamID=%d): MF_E_INVALIDSTREAMNUMBER", m_InstanceId, streamId);
  ZEVLock lock(&m_Lock);
  *pFlags = IsEngineAcceptingInput() ? MFT_INPUT_STATUS_ACCEPT_DATA : 0;
  return S_OK;
}

HRESULT ZEVAsyncMFTBase::GetOutputStatus(DWORD* pFlags) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::GetOutputStatus(): MFT is locked",
                m_InstanceId);
  MFT_REFUSE_IF(pFlags == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetOutputStatus(): E_POINTER", m_InstanceId);
  ZEVLock lock(&m_Lock);
  *pFlags = HasQueuedOutput() ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
  return S_OK;
}

// The event is traced and not acted upon. Building its text may throw, hence the try block around
// a method that otherwise has one fixed answer.
HRESULT ZEVAsyncMFTBase::ProcessEvent(DWORD streamId, IMFMediaEvent* pEvent) try {
  ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::ProcessEvent(stream=%d, %s)", m_InstanceId, streamId,
            MediaEventToString(pEvent).c_str());
  return DefaultNotImplemented();
} catch (...) {
  return HResultFromException();
}

// Checks the sample, brings a changed device up to date, and submits under m_Lock. If the engine
// is full, the lock is released at the end of the inner block and ResubmitSample() goes on trying,
// so this call can block.
HRESULT ZEVAsyncMFTBase::ProcessInput(DWORD streamId, IMFSample* pSample, DWORD flags) {
  const ZEVPerformanceCounterScope timed(GetPerformanceCounter(), "ProcessInput");
  InputTurn turn = {};
  {
    ZEVLock lock(&m_Lock);
    const HRESULT checked = CheckInput(streamId, pSample, flags);
    // MF_E_NOTACCEPTING costs the client its request: with 3 open, a sample sent during a drain
    // leaves 2. Refusals such as a null sample or wrong flags leave all 3, and the client can call
    // again.
    if (checked == MF_E_NOTACCEPTING) UseUpInputRequest();
    MFT_RETURN_IF_FAILED(checked);
    m_MaxProcessInputLatency = std::max(m_MaxProcessInputLatency, MillisecondsSince(m_LastInputRequestTime));
    if (m_bResetFailed) RequestReset(ResetKind::Hard);  // or one failing driver call could end the stream
    // Done before the submission, so that the sample goes to an engine on the current device.
    TestForDeviceChange();
    ResetIfRequested();

    // Noted under the same lock as the first try. If either number differs later, the stream has
    // moved on while ResubmitSample() paused.
    turn = {m_StateChanges, m_NeedInputRound};
    const ZEV_RESULT result = SubmitSample(pSample);
    if (!IsEngineFull(result)) {
      // One damaged frame is no reason for the pipeline to stop, so it is not told.
      if (result != ZEV_OK && result != ZEV_NEED_MORE_INPUT) {
        ZEV_TRACE(ZEV_TRACE_ERROR, L"AsyncMFTBase(%d)::ProcessInput(): SubmitInput() failed, ZEV_RESULT(%s)",
                  m_InstanceId, ZEVGetResultText(result));
      }
      CloseInputRequest(result);
      return S_OK;
    }
  }
  ZEV_TRACE(ZEV_TRACE_WARNING, L"AsyncMFTBase(%d)::ProcessInput(): Input queue is full, start polling...",
            m_InstanceId);
  return ResubmitSample(pSample, turn);
}

// Called with m_Lock held. The order decides which error wins: the state is tested before the
// pointer, so a null sample during a drain gets MF_E_NOTACCEPTING and uses a request up.
HRESULT ZEVAsyncMFTBase::CheckInput(DWORD streamId, IMFSample* pSample, DWORD flags) noexcept {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::ProcessInput(): MFT is locked",
                m_InstanceId);
  MFT_REFUSE_IF(m_State != MFT_STATE_STREAMING, MF_E_NOTACCEPTING,
                L"AsyncMFTBase(%d)::ProcessInput(): Cannot accept input while flushing or draining", m_InstanceId);
  MFT_REFUSE_IF(pSample == nullptr, E_POINTER, L"AsyncMFTBase(%d)::ProcessInput(): pSample == NULL", m_InstanceId);
  MFT_REFUSE_IF(flags != 0, E_INVALIDARG, L"AsyncMFTBase(%d)::ProcessInput(): dwFlags=%d", m_InstanceId, flags);
  MFT_REFUSE_IF(!IsValidInputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::ProcessInput(): Invalid stream ID: %d", m_InstanceId, streamId);
  MFT_REFUSE_IF(m_pInputType == nullptr || m_pOutputType == nullptr, MF_E_NOTACCEPTING,
                L"AsyncMFTBase(%d)::ProcessInput(): Input and(or) output types are not set", m_InstanceId);
  // Each sample has to answer a request that is still open; with none open it is refused.
  MFT_REFUSE_IF(!HasPendingInputRequests(), MF_E_NOTACCEPTING,
                L"AsyncMFTBase(%d)::ProcessInput(): Pending samples count: %d", m_InstanceId, m_NeedInputPending);
  MFT_REFUSE_IF(m_pEngine == nullptr, E_POINTER, L"AsyncMFTBase(%d)::ProcessInput(): ZEVEngine is not initialized",
                m_InstanceId);
  return S_OK;
}

// Only a look at the device shows that it has been replaced, and otherwise it is the frames that cause one. A lost
// device makes none, so the sample that it fails gets a second chance on its successor.
ZEV_RESULT ZEVAsyncMFTBase::SubmitSample(IMFSample* pSample) noexcept {
  const ZEV_RESULT result = SubmitToEngine(pSample);
  if (result == ZEV_OK || result == ZEV_NEED_MORE_INPUT || IsEngineFull(result)) return result;

  { const D3DDeviceLocker look(m_pDeviceManager.get()); }
  TestForDeviceChange();
  // There is one retry at most. With no reset pending, or with one that fails, the caller gets the
  // result of the first try.
  return m_PendingReset != ResetKind::None && SUCCEEDED(ResetIfRequested()) ? SubmitToEngine(pSample) : result;
}

// Finds out whether the engine can read the sample's surface directly or has to copy it through
// system memory. Compressed input is not examined and goes in with the copy switched off.
ZEV_RESULT ZEVAsyncMFTBase::SubmitToEngine(IMFSample* pSample) noexcept {
  bool copyThroughSystemMemory = false;
  if (!m_pDescriptor->IsInputCompressed()) {
    ComPtr<IMFMediaBuffer> pBuffer;
    // Reported like a failure of the engine, so SubmitSample() looks at the device after this one
    // too.
    if (FAILED(GetContiguousBuffer(pSample, &pBuffer))) return ZEV_FAIL;
    copyThroughSystemMemory = !m_pDeviceManager->IsBufferCompatibleWithCurrentDevice(pBuffer.Get());
  }
  const int64_t start = zev_high_precision_clock();
  const ZEV_RESULT result = m_pEngine->SubmitInput(pSample, copyThroughSystemMemory);
  m_MaxSubmitTime = std::max(m_MaxSubmitTime, MillisecondsSince(start));
  return result;
}

// Waits for a free surface, however long the client holds on to them. The pauses are without the lock: the client may
// have to collect output first, or may give the stream up, and then the sample is refused. Its request is used up with
// it, unless a flush or the end of a drain has taken it back already: what is counted then is of a newer stream.
HRESULT ZEVAsyncMFTBase::ResubmitSample(IMFSample* pSample, const InputTurn& turn) noexcept {
  // The Sleep() stands in the loop header because continue destroys the lock first and runs the
  // header after it. Inside the body it would keep the client out during the pause.
  for (;; Sleep(1)) {
    ZEVLock lock(&m_Lock);
    const bool stale = m_StateChanges != turn.stateChanges || !HasPendingInputRequests();
    // Say the turn has 7 state changes and round 4. A drain makes it 8 with round 4: the request
    // is still ours and is used up. A flush makes the round 5 as well, and the count is left
    // alone.
    if (stale && m_NeedInputRound == turn.requestRound) UseUpInputRequest();
    MFT_REFUSE_IF(stale, MF_E_NOTACCEPTING,
                  L"AsyncMFTBase(%d)::ProcessInput(): Cannot accept input while flushing or draining", m_InstanceId);
    // Polled before each try, as the engine may stay full until its finished output has been taken
    // from it.
    PollForOutput();
    const ZEV_RESULT result = SubmitSample(pSample);
    if (IsEngineFull(result)) continue;

    // Closed before the result is judged, so a sample that fails for good has used its request up
    // too.
    CloseInputRequest(result);
    MFT_REFUSE_IF(result != ZEV_OK && result != ZEV_NEED_MORE_INPUT, E_UNEXPECTED,
                  L"AsyncMFTBase(%d)::ProcessInput(): After retrying SubmitInput, Still fails! Result=%d", m_InstanceId,
                  result);
    return S_OK;
  }
}

// A refused answer uses its request up as well: the client does not answer it again.
void ZEVAsyncMFTBase::UseUpInputRequest() noexcept { m_NeedInputPending = std::max(m_NeedInputPending - 1, 0); }

// The client forgets them too, and answers only those asked for later.
void ZEVAsyncMFTBase::TakeBackInputRequests() noexcept {
  m_NeedInputPending = 0;
  // The new number tells a ResubmitSample() that is still waiting that its request is gone, even
  // if new ones have been counted since.
  ++m_NeedInputRound;
}

// Takes one request off and decides about the next. An engine that wants more before it can give
// output gets one more sample; after ZEV_OK nothing is asked for here, as ProcessOutput() does
// that; other results go to KeepInputFlowing().
void ZEVAsyncMFTBase::CloseInputRequest(ZEV_RESULT result) noexcept {
  UseUpInputRequest();
  if (result == ZEV_NEED_MORE_INPUT) {
    AskForInput(1, 0);
  } else if (result != ZEV_OK) {
    KeepInputFlowing();
  }
}

// Fills the first buffer of the array, whatever the count, and then asks for as much input as the
// engine can use.
HRESULT ZEVAsyncMFTBase::ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* pOutputs, DWORD* pStatus) {
  const ZEVPerformanceCounterScope timed(GetPerformanceCounter(), "ProcessOutput");
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::ProcessOutput(): MFT is locked",
                m_InstanceId);
  MFT_REFUSE_IF(flags != 0, E_INVALIDARG, L"AsyncMFTBase(%d)::ProcessOutput(): dwFlags=%d", m_InstanceId, flags);
  MFT_REFUSE_IF(pOutputs == nullptr || pStatus == nullptr, E_POINTER,
                L"AsyncMFTBase(%d)::ProcessOutput(): pOutputSamples and(or) pdwStatus are NULL", m_InstanceId);
  *pStatus = 0;
  MFT_REFUSE_IF(count == 0, E_INVALIDARG, L"AsyncMFTBase(%d)::ProcessOutput(): cOutputBufferCount=0", m_InstanceId);

  ZEVLock lock(&m_Lock);
  m_MaxProcessOutputLatency = std::max(m_MaxProcessOutputLatency, MillisecondsSince(m_LastOutputEventTime));
  // Kept instead of returned at once, so that input is asked for even when the delivery failed.
  // The delivery comes first because it lowers m_HaveOutputPending, from which GetInputsNeeded()
  // works.
  const HRESULT hr = DeliverOutput(pOutputs[0]);
  if (m_State == MFT_STATE_STREAMING) {
    const int32_t needed = GetInputsNeeded();
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"ProcessOutput(%d) AskforInput:%d", m_InstanceId, needed);
    AskForInput(needed, 0);
  }
  return hr;
}

// Called with m_Lock held. Every call that gets past the two refusals takes one sample off the
// queue, whether or not the client receives it.
HRESULT ZEVAsyncMFTBase::DeliverOutput(MFT_OUTPUT_DATA_BUFFER& output) noexcept {
  MFT_REFUSE_IF(m_HaveOutputPending < 1, E_UNEXPECTED, L"AsyncMFTBase(%d)::ProcessOutput(): Pending samples count: %d",
                m_InstanceId, m_HaveOutputPending);
  const bool compressed = m_pDescriptor->IsOutputCompressed();
  if (!compressed) {
    // Uncompressed output lies in memory that may belong to a device, so a change of device is
    // dealt with before a sample is chosen.
    TestForDeviceChange();
    ResetIfRequested();
  }
  // Tested after the reset, right before front(), which is undefined on an empty queue.
  MFT_REFUSE_IF(!HasQueuedOutput(), E_UNEXPECTED, L"AsyncMFTBase(%d)::ProcessOutput(): Output Queue is empty",
                m_InstanceId);

  ComPtr<IMFSample> pSample = std::move(m_OutputQueue.front());
  m_OutputQueue.pop_front();
  --m_HaveOutputPending;

  ComPtr<IMFMediaBuffer> pBuffer;
  const HRESULT hr = GetContiguousBuffer(pSample.Get(), &pBuffer);
  // An uncompressed sample from a device that has been replaced is of no use to the client. It is
  // dropped, and the answer is NO_SAMPLE together with the success code of GetContiguousBuffer().
  if (SUCCEEDED(hr) && (compressed || m_pDeviceManager->IsBufferCompatibleWithCurrentDevice(pBuffer.Get()))) {
    LogPerformance(pSample.Get());
    pSample->SetUINT32(MFSampleExtension_Discontinuity, TakeDiscontinuity());
    output.dwStatus = 0;
    // Hands our reference over to the client, which has to release it.
    output.pSample = pSample.Detach();
  } else {
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"ProcessOutput(%d): No sample", m_InstanceId);
    // A dropped sample was announced as well, so it counts towards those that come before the
    // discontinuity. The floor of 0 keeps the count from going negative here.
    m_OutputSamplesPendingToClient = std::max(m_OutputSamplesPendingToClient - 1, 0);
    output.dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
    output.pSample = nullptr;
  }
  AnnounceMarkers();
  return hr;
}

// True for the first sample after those that were already announced when the last flush or drain completed.
bool ZEVAsyncMFTBase::TakeDiscontinuity() noexcept {
  // With 2 samples still to come from before the flush, the count goes to 1 and 0 and both get
  // false; the third call makes it -1 and returns true. While no discontinuity is waiting, the ||
  // leaves the count untouched.
  if (!m_bDiscontinuity || --m_OutputSamplesPendingToClient >= 0) return false;
  ZEV_TRACE(ZEV_TRACE_INFO, L"ProcessOutput(%d): Discontinuity set. m_OutputSamplesPendingToClient==%d", m_InstanceId,
            m_OutputSamplesPendingToClient);
  m_bDiscontinuity = false;
  return true;
}

// Writes a record if the log is enabled and the sample carries all three attributes. The fourth
// value is the time of this call, which is when the client collects the sample.
void ZEVAsyncMFTBase::LogPerformance(IMFSample* pSample) const noexcept {
  UINT32 frameNumber = 0;
  UINT64 submitTime = 0;
  UINT64 engineOutputTime = 0;
  if (ZEVMFTTraceConfig::IsPerformanceLogEnabled() &&
      SUCCEEDED(pSample->GetUINT32(ZEV_SAMPLE_FRAME_NUMBER, &frameNumber)) &&
      SUCCEEDED(pSample->GetUINT64(ZEV_SAMPLE_SUBMIT_TIME, &submitTime)) &&
      SUCCEEDED(pSample->GetUINT64(ZEV_SAMPLE_ENGINE_OUTPUT_TIME, &engineOutputTime))) {
    ZEVMFTTraceConfig::WritePerformanceRecord(
        m_InstanceId, {frameNumber, static_cast<int64_t>(submitTime), static_cast<int64_t>(engineOutputTime),
                       zev_high_precision_clock()});
  }
}

}  // namespace zev
