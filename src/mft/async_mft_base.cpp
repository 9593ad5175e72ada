// The transform's life, its states, its polling thread and the resets of its engine.
#include "mft/async_mft_base.h"

#include <atomic>
#include <utility>

#include "mft/com_check.h"
#include "mft/mf_library.h"
#include "mft/milliseconds.h"
#include "mft/trace_config.h"

namespace zev {
namespace {

constexpr uint32_t kTimerToleranceMs = 4;

// Each failure costs a picture, and no engine holds this many: one that goes on failing will never report its end.
constexpr int32_t kMaxDrainFailures = 128;

std::atomic<int32_t> g_lastInstanceId = 0;
std::atomic<int32_t> g_activeInstances = 0;

MFTVideoFormat FormatOf(IMFMediaType* pType, const MFTVideoArea& area, ZEVRate frameRate) {
  GUID subtype = GUID_NULL;
  pType->GetGUID(MF_MT_SUBTYPE, &subtype);
  return {area, subtype, frameRate, MFGetAttributeUINT32(pType, MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive)};
}

}  // namespace

ZEVAsyncMFTBase::ZEVAsyncMFTBase(const ZEVMFTDescriptor* pDescriptor, const StreamLimits& limits,
                                 bool allowTypeChangeWhileProcessing)
    : m_pDescriptor(pDescriptor),
      m_InstanceId(++g_lastInstanceId),
      m_MinInputs(limits.minInputs),
      m_MaxInputs(limits.maxInputs),
      m_MinOutputs(limits.minOutputs),
      m_MaxOutputs(limits.maxOutputs),
      m_bAllowTypeChangeWhileProcessing(allowTypeChangeWhileProcessing) {
  ZEV_TRACE(ZEV_TRACE_INFO, L"***AsyncMFTBase(%d) created***, current instances active: %d", m_InstanceId,
            ++g_activeInstances);
  try {
    ZEVMFTTraceConfig::EnsureLoaded();
  } catch (...) {
    --g_activeInstances;  // no destructor will run
    throw;
  }

  ZEVPerformanceCounterPtr pCounter;
  ZEVPerformanceMonitor::Get()->CreateCounter("MFTBasePerf", pCounter.Receive());
  ZEVPerformanceCounted::SetPerformanceCounter(pCounter);

  // Resetting an event is how to learn that it was created.
  ComPtr<IMFAttributes> pInitialAttributes;
  m_bInitialized = m_PollThreadEvent.ResetEvent() && m_DrainEvent.ResetEvent() &&
                   SUCCEEDED(MFPlat().MFCreateEventQueue(&m_pEventQueue)) &&
                   SUCCEEDED(m_pDescriptor->GetAttributes(&pInitialAttributes)) &&
                   SUCCEEDED(MFPlat().MFCreateAttributes(&m_pAttributes, kInitialAttributeCount)) &&
                   SUCCEEDED(pInitialAttributes->CopyAllItems(m_pAttributes.Get()));

  ZEVTraceSetWriterLevel(L"DebugOutput", ZEV_TRACE_ERROR);
  ZEVTraceSetGlobalFlag(false);
}

ZEVAsyncMFTBase::~ZEVAsyncMFTBase() {
  ZEV_TRACE(ZEV_TRACE_INFO, L"***AsyncMFTBase(%d) destroyed***, current instances active: %d", m_InstanceId,
            --g_activeInstances);
  ZEV_TRACE(ZEV_TRACE_INFO,
            L"Performance summary:\n ProcessInput max latency: %llu\n Submit max time: %llu\n ProcessOutput max "
            L"latency: %llu",
            m_MaxProcessInputLatency, m_MaxSubmitTime, m_MaxProcessOutputLatency);
  // An event queue that is only released goes on holding a client's callback.
  if (m_pEventQueue != nullptr) m_pEventQueue->Shutdown();
  // Samples that the client still holds keep their engine; it need not keep anything else for them.
  FlushEngines();
}

bool ZEVAsyncMFTBase::IsMFTLocked() noexcept {
  UINT32 unlocked = FALSE;
  MFT_REFUSE_IF(
      FAILED(m_pAttributes->GetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked)), false,
      L"AsyncMFTBase(%d)::IsMFTLocked(): MF_TRANSFORM_ASYNC_UNLOCK has not been set on this attribute storage",
      m_InstanceId);
  return unlocked == FALSE;
}

void ZEVAsyncMFTBase::SetMFTState(MFT_STATE state) noexcept {
  static constexpr const wchar_t* kTexts[] = {
      L"AsyncMFTBase(%d)::SetMFTState(MFT_STATE_NOT_RUNNING)", L"AsyncMFTBase(%d)::SetMFTState(MFT_STATE_IDLE)",
      L"AsyncMFTBase(%d)::SetMFTState(MFT_STATE_STREAMING)", L"AsyncMFTBase(%d)::SetMFTState(MFT_STATE_DRAINING)"};
  if (state == MFT_STATE_NOT_RUNNING && m_State == MFT_STATE_NOT_RUNNING) return;
  ZEV_TRACE(ZEV_TRACE_INFO, kTexts[state], m_InstanceId);
  m_State = state;
  ++m_StateChanges;

  if (state == MFT_STATE_NOT_RUNNING) RequestStop();
  if (state == MFT_STATE_DRAINING) {
    m_DrainEvent.ResetEvent();
  } else {
    m_DrainEvent.SetEvent();  // however a drain ends, nobody is left waiting for its first pass
  }
  m_PollThreadEvent.SetEvent();
}

// The previous thread must be gone.
HRESULT ZEVAsyncMFTBase::StartPollingThread() noexcept try {
  if (m_State != MFT_STATE_NOT_RUNNING) {
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVAsyncMFTBase(%d)::StartPollingThread(): thinks that tread is already running",
              m_InstanceId);
    return S_OK;
  }
  if (!Start()) return E_OUTOFMEMORY;
  SetMFTState(MFT_STATE_IDLE);
  return S_OK;
} catch (...) {
  return HResultFromException();
}

void ZEVAsyncMFTBase::StopPollingThread() noexcept {
  {
    ZEVLock lock(&m_Lock);
    SetMFTState(MFT_STATE_NOT_RUNNING);
  }
  WaitForPollingThread();
}

// Waits only for a thread that was told to stop. That thread needs the lock in order to end, so a call from within
// leaves the waiting to the next start or to the last release.
void ZEVAsyncMFTBase::WaitForPollingThread() noexcept {
  if (!IsCalledFromWithin()) WaitForStop();
}

uint32_t ZEVAsyncMFTBase::GetPollingInterval() noexcept { return ZEVMFTTraceConfig::GetPollingInterval(); }

void ZEVAsyncMFTBase::Run() {
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d) Starting polling thread", m_InstanceId);
  zev_increase_timer_precision();

  while (const std::optional<uint32_t> interval = RunPollingPass()) {
    const int64_t start = zev_high_precision_clock();
    m_PollThreadEvent.Lock(*interval);
    if (const uint64_t elapsed = MillisecondsSince(start); elapsed > uint64_t{*interval} + kTimerToleranceMs) {
      ZEV_TRACE(ZEV_TRACE_DEBUG,
                L"AsyncMFTBase(%d) TIMER TOO SLOW!!! Polling thread waiting time(ms):%llu, actual: %llu", m_InstanceId,
                uint64_t{*interval}, elapsed);
    }
  }

  ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d) Polling thread stop request received", m_InstanceId);
  zev_restore_timer_precision();
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d) Polling thread terminated", m_InstanceId);
}

// Answers how long to wait for the next pass, or nothing when the thread is to end.
std::optional<uint32_t> ZEVAsyncMFTBase::RunPollingPass() noexcept {
  ZEVLock lock(&m_Lock);
  switch (m_State) {
    case MFT_STATE_NOT_RUNNING: return std::nullopt;
    case MFT_STATE_IDLE: return kInfinite;
    case MFT_STATE_STREAMING:
      PollForOutput();
      KeepInputFlowing();
      return GetPollingInterval();
    case MFT_STATE_DRAINING:
      ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d)::Run() m_PollThreadEvent Draining triggered...", m_InstanceId);
      m_DrainEvent.SetEvent();
      PollForOutput();
      return 0;
  }
  return std::nullopt;
}

// Collects and announces every frame that is ready, and answers whether there was one.
bool ZEVAsyncMFTBase::PollForOutput() noexcept {
  bool queued = false;
  AnnounceQueuedOutput();  // in case an event could not be raised last time
  while (m_pOutputEngine != nullptr && !m_bShutdown) {
    ComPtr<IMFSample> pSample;
    const ZEV_RESULT result = m_pOutputEngine->QueryOutput(&pSample);
    if (pSample != nullptr) {
      queued |= QueueOutput(std::move(pSample));
      continue;
    }
    if (result == ZEV_EOF && OnEndOfOutput()) continue;
    if (result != ZEV_EOF && result != ZEV_REPEAT) OnFailedOutput(result);
    break;
  }
  return queued;
}

bool ZEVAsyncMFTBase::QueueOutput(ComPtr<IMFSample> pSample) noexcept try {
  m_OutputQueue.push_back(std::move(pSample));
  while (!m_pEngine->IsOutputReady()) Sleep(1);
  AnnounceQueuedOutput();
  return true;
} catch (...) {
  OnFailedOutput(ZEVResultFromException());
  return false;
}

// Answers whether another engine takes over: only the end of the current one is the end of a drain.
bool ZEVAsyncMFTBase::OnEndOfOutput() noexcept {
  if (m_pOutputEngine != m_pEngine) {
    m_pOutputEngine = m_pEngine;
    return true;
  }
  MFT_REFUSE_IF(m_State != MFT_STATE_DRAINING, false,
                L"AsyncMFTBase(%d) MFT Polling Thread: QueryOutput() returned ZEV_EOF, but MFT is not draining!",
                m_InstanceId);
  NotifyDrainComplete();
  return false;
}

void ZEVAsyncMFTBase::OnFailedOutput(ZEV_RESULT result) noexcept {
  if (result == ZEV_OK) {
    ZEV_TRACE(ZEV_TRACE_ERROR,
              L"AsyncMFTBase(%d) MFT Polling Thread: QueryOutput() returned ZEV_OK, but output is NULL", m_InstanceId);
  } else {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"AsyncMFTBase(%d) MFT Polling Thread: QueryOutput() failed, ZEV_RESULT(%s)",
              m_InstanceId, ZEVGetResultText(result));
  }
  if (m_State == MFT_STATE_DRAINING && ++m_DrainFailures == kMaxDrainFailures) NotifyDrainComplete();
}

void ZEVAsyncMFTBase::DrainEngine() noexcept {
  while (m_pEngine->Drain() == ZEV_INPUT_FULL) {
    Sleep(1);
    PollForOutput();
  }
}

// Brings a running drain to its end on the calling thread, so that no message can cut one off from its event.
void ZEVAsyncMFTBase::FinishDrain() noexcept {
  while (m_State == MFT_STATE_DRAINING) {
    if (!PollForOutput() && m_State == MFT_STATE_DRAINING) Sleep(1);
  }
}

void ZEVAsyncMFTBase::FlushEngines() noexcept {
  if (m_pOutputEngine != m_pEngine) std::exchange(m_pOutputEngine, m_pEngine)->Flush();
  if (m_pEngine != nullptr) m_pEngine->Flush();
}

void ZEVAsyncMFTBase::ClearOutputQueue() noexcept {
  m_HaveOutputPending = 0;
  m_OutputSamplesPendingToClient = 0;
  // A sample can hold anything of the client's, so each is released only once it has left the queue.
  while (HasQueuedOutput()) {
    const ComPtr<IMFSample> pSample = std::move(m_OutputQueue.front());
    m_OutputQueue.pop_front();
  }
}

void ZEVAsyncMFTBase::RequestReset(ResetKind kind) noexcept {
  m_PendingReset = kind;
  if (kind == ResetKind::Soft) m_bEngineOutdated = true;
}

HRESULT ZEVAsyncMFTBase::OnDeviceChange() noexcept {
  RequestReset(ResetKind::Soft);
  return S_OK;
}

void ZEVAsyncMFTBase::TestForDeviceChange() noexcept {
  if (!m_pDeviceManager->IsDeviceChanged()) return;
  OnDeviceChange();
  ZEV_TRACE(ZEV_TRACE_INFO, L"ZEVAsyncMFTBase(%d)::TestForDeviceChange(): Device change detected", m_InstanceId);
}

// A request is used up even when its reset fails; a terminated engine stays in need of one until it succeeds.
HRESULT ZEVAsyncMFTBase::ResetIfRequested() noexcept {
  if (m_PendingReset == ResetKind::None && !m_bEngineTerminated) return S_OK;
  const ResetKind kind = std::exchange(m_PendingReset, ResetKind::None);
  ZEV_TRACE(ZEV_TRACE_INFO, L"ZEVAsyncMFTBase(%d)::ResetIfRequested(): %s-resetting", m_InstanceId,
            kind == ResetKind::Hard ? L"Hard" : L"Soft");
  return Reset(kind);
}

HRESULT ZEVAsyncMFTBase::Reset(ResetKind kind) noexcept {
  // What a soft reset finds inside the engine is lost, and so is all of an engine that two hard ones pass over.
  const bool flowing = m_State == MFT_STATE_STREAMING || m_State == MFT_STATE_DRAINING;
  if (flowing && (kind != ResetKind::Hard || m_pOutputEngine != m_pEngine)) PollForOutput();
  MFT_REFUSE_IF(m_pInputType == nullptr || m_pOutputType == nullptr, MF_E_TRANSFORM_TYPE_NOT_SET,
                L"ZEVAsyncMFTBase(%d)::Reset(): MF_E_TRANSFORM_TYPE_NOT_SET", m_InstanceId);

  ComPtr<IZEVEngine> pEngine = m_pEngine;
  if (kind == ResetKind::Hard || pEngine == nullptr) {
    const HRESULT hr = OnEngineCreate(&pEngine);
    if (FAILED(hr)) OnFailedReset();
    MFT_RETURN_IF_FAILED(hr, L"ZEVAsyncMFTBase(%d)::Reset(): OnEngineCreate() failed with HRESULT(0x%X)", m_InstanceId);
  }
  if (InitEngine(pEngine.Get()) != ZEV_OK) {
    OnFailedReset();
    return E_FAIL;
  }

  if (m_pEngine != nullptr && m_pEngine != pEngine) m_pEngine->Drain();
  if (m_pOutputEngine == nullptr || m_bEngineTerminated) m_pOutputEngine = pEngine;
  m_pEngine = pEngine;
  m_bEngineTerminated = m_bEngineOutdated = m_bResetFailed = false;
  if (m_State == MFT_STATE_DRAINING) DrainEngine();
  if (m_State == MFT_STATE_STREAMING) AskForInput(m_pEngine->GetMaxInputSamples(), 0);
  return S_OK;
}

// An engine that only sits on the wrong device may go on for now, as its frames are copied. One that was set up for
// other types, or not at all, must not.
void ZEVAsyncMFTBase::OnFailedReset() noexcept {
  m_bResetFailed = true;
  if (!m_bEngineOutdated) return;
  m_bEngineTerminated = true;
  if (m_pEngine == nullptr) return;
  m_pEngine->Terminate();
  if (m_State == MFT_STATE_DRAINING) DrainEngine();
}

ZEV_RESULT ZEVAsyncMFTBase::InitEngine(IZEVEngine* pEngine) noexcept {
  const ZEVSize outputSize = GetOutputSize();
  const MFTVideoFormat input = FormatOf(m_pInputType.Get(), m_InputArea, m_InputFrameRate);
  const MFTVideoFormat output =
      FormatOf(m_pOutputType.Get(), {0, 0, outputSize.width, outputSize.height}, GetOutputFrameRate());
  pEngine->SetDeviceManager(m_pDeviceManager);

  const D3DDeviceLocker locker(m_pDeviceManager.get());
  if (ComPtr<ID3D11Device> pDevice; SUCCEEDED(m_pDeviceManager->GetDX11(&pDevice))) {
    return pEngine->Init(pDevice.Get(), input, output);
  }
  if (ComPtr<IDirect3DDevice9> pDevice; SUCCEEDED(m_pDeviceManager->GetDX9(&pDevice))) {
    return pEngine->InitDX9(pDevice.Get(), input, output);
  }
  return ZEV_NO_DEVICE;
}

}  // namespace zev
