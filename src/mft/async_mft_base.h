// An asynchronous Media Foundation transform with one input and one output stream, over an engine that does the work.
//
// Any thread may call it. Its one lock guards all state and is held for every call into an engine; nothing sleeps or
// waits for the polling thread with it held, save where an engine asks for a pause. Every change of state wakes the
// polling thread, which reads the state under the lock before it does anything.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "base/performance_scopes.h"
#include "base/sync.h"
#include "base/thread.h"
#include "mft/com_object.h"
#include "mft/descriptor.h"
#include "mft/device_manager.h"
#include "mft/engine_interface.h"
#include "mft/media_event.h"
#include "mft/platform.h"
#include "mft/video_format.h"

namespace zev {

class ZEVAsyncMFTBase : public IMFTransform,
                        public IMFMediaEventGenerator,
                        public IMFRealTimeClientEx,
                        public IMFShutdown,
                        public ZEVPerformanceCounted,
                        public virtual GlobalRefCount,
                        private ZEVThread {
 public:
  struct StreamLimits {
    DWORD minInputs;
    DWORD maxInputs;
    DWORD minOutputs;
    DWORD maxOutputs;
  };

  ZEVAsyncMFTBase(const ZEVMFTDescriptor* pDescriptor, const StreamLimits& limits, bool allowTypeChangeWhileProcessing);

  // The polling thread calls the derived class, so it must have been stopped before this.
  ~ZEVAsyncMFTBase() override;

  // False when the constructor could not get what it needs. Such a transform is good only for releasing.
  virtual bool IsInitialized() { return m_bInitialized; }

  // IMFTransform: async_mft_types.cpp
  STDMETHODIMP GetStreamLimits(DWORD* pMinInputs, DWORD* pMaxInputs, DWORD* pMinOutputs, DWORD* pMaxOutputs) override;
  STDMETHODIMP GetStreamCount(DWORD* pInputs, DWORD* pOutputs) override;
  STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return DefaultNotImplemented(); }
  STDMETHODIMP GetInputStreamInfo(DWORD streamId, MFT_INPUT_STREAM_INFO* pInfo) override;
  STDMETHODIMP GetOutputStreamInfo(DWORD streamId, MFT_OUTPUT_STREAM_INFO* pInfo) override;
  STDMETHODIMP GetAttributes(IMFAttributes** ppAttributes) override;
  STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return DefaultNotImplemented(); }
  STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return DefaultNotImplemented(); }
  STDMETHODIMP DeleteInputStream(DWORD) override { return DefaultNotImplemented(); }
  STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return DefaultNotImplemented(); }
  STDMETHODIMP GetInputAvailableType(DWORD streamId, DWORD index, IMFMediaType** ppType) override;
  STDMETHODIMP GetOutputAvailableType(DWORD streamId, DWORD index, IMFMediaType** ppType) override;
  STDMETHODIMP SetInputType(DWORD streamId, IMFMediaType* pType, DWORD flags) override;
  STDMETHODIMP SetOutputType(DWORD streamId, IMFMediaType* pType, DWORD flags) override;
  STDMETHODIMP GetInputCurrentType(DWORD streamId, IMFMediaType** ppType) override;
  STDMETHODIMP GetOutputCurrentType(DWORD streamId, IMFMediaType** ppType) override;
  STDMETHODIMP SetOutputBounds(LONGLONG lowerBound, LONGLONG upperBound) override;

  // IMFTransform: async_mft_messages.cpp
  STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;

  // IMFTransform: async_mft_samples.cpp
  STDMETHODIMP GetInputStatus(DWORD streamId, DWORD* pFlags) override;
  STDMETHODIMP GetOutputStatus(DWORD* pFlags) override;
  STDMETHODIMP ProcessEvent(DWORD streamId, IMFMediaEvent* pEvent) override;
  STDMETHODIMP ProcessInput(DWORD streamId, IMFSample* pSample, DWORD flags) override;
  STDMETHODIMP ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* pOutputs, DWORD* pStatus) override;

  // IMFMediaEventGenerator and IMFShutdown: async_mft_events.cpp
  STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** ppEvent) override;
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* pState) override;
  STDMETHODIMP EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) override;
  STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                          const PROPVARIANT* pValue) override;
  STDMETHODIMP Shutdown() override;
  STDMETHODIMP GetShutdownStatus(MFSHUTDOWN_STATUS* pStatus) override;

  // IMFRealTimeClientEx
  STDMETHODIMP RegisterThreadsEx(DWORD*, LPCWSTR, LONG) override { return S_OK; }
  STDMETHODIMP UnregisterThreads() override { return S_OK; }
  STDMETHODIMP SetWorkQueueEx(DWORD, LONG) override { return S_OK; }

 protected:
  static constexpr wchar_t kTraceScope[] = L"ZEVAsyncMFTBase";

  // A soft reset initialises the engine again. A hard one makes a new engine, and lets the old one drain.
  enum class ResetKind { None, Soft, Hard };

  // What a concrete transform fills in. All but OnShutdown are called under the lock.
  virtual HRESULT OnGetInputStreamInfo(DWORD streamId, MFT_INPUT_STREAM_INFO* pInfo) = 0;
  virtual HRESULT OnGetOutputStreamInfo(DWORD streamId, MFT_OUTPUT_STREAM_INFO* pInfo) = 0;
  virtual HRESULT OnGetInputAvailableType(DWORD streamId, DWORD* pIndex, IMFMediaType* pType) = 0;
  virtual HRESULT OnGetOutputAvailableType(DWORD streamId, DWORD* pIndex, IMFMediaType* pType) = 0;
  virtual HRESULT OnCheckInputType(IMFMediaType* pType);
  virtual HRESULT OnCheckOutputType(IMFMediaType* pType);
  virtual HRESULT OnSetInputType(IMFMediaType*) noexcept { return S_OK; }
  virtual HRESULT OnSetOutputType(IMFMediaType* pType) noexcept;
  virtual HRESULT OnEngineCreate(IZEVEngine** ppEngine) noexcept = 0;
  virtual HRESULT OnDeviceChange() noexcept;
  virtual HRESULT OnShutdown() noexcept { return S_OK; }

  // The messages arrive without the lock.
  virtual HRESULT OnMessageFlush(ULONG_PTR) noexcept;
  virtual HRESULT OnMessageDrain(ULONG_PTR) noexcept;
  virtual HRESULT OnMessageSetD3DManager(ULONG_PTR manager) noexcept;
  virtual HRESULT OnMessageBeginStreaming(ULONG_PTR) noexcept;
  virtual HRESULT OnMessageStartOfStream(ULONG_PTR) noexcept;
  virtual HRESULT OnMessageEndOfStream(ULONG_PTR) noexcept { return S_OK; }
  virtual HRESULT OnMessageEndStreaming(ULONG_PTR) noexcept;
  virtual HRESULT OnMessageMarker(ULONG_PTR context) noexcept;
  virtual HRESULT OnMessageUnhandled(MFT_MESSAGE_TYPE, ULONG_PTR) noexcept { return S_OK; }

  // The steps of streaming, called under the lock; the two tests of a stream id need none.
  virtual bool HasPendingInputRequests() const noexcept { return m_NeedInputPending > 0; }
  virtual bool IsEngineAcceptingInput() const noexcept { return GetInputsNeeded() > 0; }
  virtual bool HasQueuedOutput() const noexcept { return !m_OutputQueue.empty(); }
  virtual HRESULT Reset(ResetKind kind) noexcept;
  virtual uint32_t GetPollingInterval() noexcept;  // in milliseconds
  virtual bool IsValidInputStream(DWORD id) const noexcept { return id < m_MaxInputs; }
  virtual bool IsValidOutputStream(DWORD id) const noexcept { return id < m_MaxOutputs; }
  virtual bool PollForOutput() noexcept;

  // True until the client has said, through the attributes, that it knows how to drive an asynchronous transform.
  bool IsMFTLocked() noexcept;

  // The reset runs at the next message or sample that needs the engine. A later request replaces an earlier one.
  void RequestReset(ResetKind kind) noexcept;

  // Gives an output type the frame rate, pixel shape and interlacing of the input, and that frame size.
  HRESULT DescribeOutputFrames(IMFMediaType* pType, UINT32 width, UINT32 height) const noexcept;

  // The pictures of the output samples, which may have more rows and columns than the input shows.
  virtual ZEVSize GetOutputFrameSize() const noexcept { return GetOutputSize(); }

  // The input's picture, at the top left of an output frame.
  HRESULT SetVisibleArea(IMFMediaType* pType) const noexcept;

  // True when the transform is being called by something that it called: the destructor of a client's sample, say.
  bool IsCalledFromWithin() const noexcept { return m_Lock.IsHeldByThisThread(); }
  void StopPollingThread() noexcept;

  const ZEVMFTDescriptor* const m_pDescriptor;
  const int32_t m_InstanceId;
  ComPtr<IMFMediaType> m_pInputType;  // private copies
  ComPtr<IMFMediaType> m_pOutputType;
  MFTVideoArea m_InputArea;

 private:
  enum MFT_STATE : int32_t {
    MFT_STATE_NOT_RUNNING,  // without a polling thread
    MFT_STATE_IDLE,
    MFT_STATE_STREAMING,
    MFT_STATE_DRAINING,
  };

  // async_mft_base.cpp: the state, the polling thread and resets
  void SetMFTState(MFT_STATE state) noexcept;
  HRESULT StartPollingThread() noexcept;
  void WaitForPollingThread() noexcept;
  void Run() override;
  std::optional<uint32_t> RunPollingPass() noexcept;
  bool QueueOutput(ComPtr<IMFSample> pSample) noexcept;
  bool OnEndOfOutput() noexcept;
  void OnFailedOutput(ZEV_RESULT result) noexcept;
  void DrainEngine() noexcept;
  void FinishDrain() noexcept;
  void FlushEngines() noexcept;
  void ClearOutputQueue() noexcept;
  void TestForDeviceChange() noexcept;
  HRESULT ResetIfRequested() noexcept;
  void OnFailedReset() noexcept;
  ZEV_RESULT InitEngine(IZEVEngine* pEngine) noexcept;

  // async_mft_messages.cpp
  bool BeginDrain() noexcept;
  HRESULT StartStream() noexcept;
  void AdoptDeviceManager(IUnknown* pManager) noexcept;
  void DropDeviceManager() noexcept;

  // async_mft_events.cpp
  ComPtr<IMFMediaEventQueue> GetEventQueue() noexcept;
  HRESULT EnqueueEvent(const MFTMediaEvent& event) noexcept;
  void AskForInput(int32_t count, DWORD streamId) noexcept;
  void KeepInputFlowing() noexcept;
  void AnnounceQueuedOutput() noexcept;
  void AnnounceMarkers() noexcept;
  void NotifyDrainComplete() noexcept;

  // async_mft_samples.cpp

  // What an answer to a request saw when it began, so that it can tell later whether its stream stopped and whether
  // its request still counts.
  struct InputTurn {
    uint32_t stateChanges;
    uint32_t requestRound;
  };

  HRESULT CheckInput(DWORD streamId, IMFSample* pSample, DWORD flags) noexcept;
  ZEV_RESULT SubmitSample(IMFSample* pSample) noexcept;
  ZEV_RESULT SubmitToEngine(IMFSample* pSample) noexcept;
  HRESULT ResubmitSample(IMFSample* pSample, const InputTurn& turn) noexcept;
  void UseUpInputRequest() noexcept;
  void TakeBackInputRequests() noexcept;
  void CloseInputRequest(ZEV_RESULT result) noexcept;
  HRESULT DeliverOutput(MFT_OUTPUT_DATA_BUFFER& output) noexcept;
  bool TakeDiscontinuity() noexcept;
  void LogPerformance(IMFSample* pSample) const noexcept;
  int32_t GetInputsNeeded() const noexcept;

  // async_mft_types.cpp
  HRESULT DefaultNotImplemented() noexcept;
  HRESULT CopyMediaType(IMFMediaType** ppCopy, IMFMediaType* pSource) const noexcept;
  HRESULT DescribeOutputMemory(IMFMediaType* pType, const GUID& subtype) const noexcept;
  HRESULT DescribeOutputSamples(IMFMediaType* pType) const noexcept;
  HRESULT StoreInputType(IMFMediaType* pType);
  HRESULT StoreOutputType(IMFMediaType* pType);
  ZEVSize GetOutputSize() const noexcept;
  ZEVRate GetOutputFrameRate() const noexcept;

  ZEVCriticalSection m_Lock;
  const DWORD m_MinInputs;
  const DWORD m_MaxInputs;
  const DWORD m_MinOutputs;
  const DWORD m_MaxOutputs;
  const bool m_bAllowTypeChangeWhileProcessing;
  bool m_bInitialized = false;
  bool m_bShutdown = false;
  ComPtr<IMFAttributes> m_pAttributes;
  ComPtr<IMFMediaEventQueue> m_pEventQueue;  // null after Shutdown

  ZEVRate m_InputFrameRate = {};
  ZEVSize m_OutputSize = {};  // both as the client set them, or 0
  ZEVRate m_OutputFrameRate = {};

  const std::shared_ptr<D3DDeviceManager> m_pDeviceManager = std::make_shared<D3DDeviceManager>();
  ComPtr<IZEVEngine> m_pEngine;
  ComPtr<IZEVEngine> m_pOutputEngine;  // m_pEngine, or the one before it until that has drained
  ResetKind m_PendingReset = ResetKind::None;
  bool m_bEngineTerminated = false;
  bool m_bEngineOutdated = false;  // a soft reset was requested, and no reset has succeeded since
  bool m_bResetFailed = false;     // the latest one

  MFT_STATE m_State = MFT_STATE_NOT_RUNNING;
  uint32_t m_StateChanges = 0;
  ZEVEvent m_PollThreadEvent;
  ZEVEvent m_DrainEvent{false, true};  // reset only from the start of a drain to its first pass
  int32_t m_DrainsPending = 0;         // drain messages that have not had their event yet
  int32_t m_DrainFailures = 0;

  std::deque<ComPtr<IMFSample>> m_OutputQueue;
  std::deque<uint64_t> m_Markers;   // the contexts of those that wait for the next output
  int32_t m_NeedInputPending = 0;   // requests raised and not answered
  uint32_t m_NeedInputRound = 0;    // moves on whenever they are all taken back
  int32_t m_HaveOutputPending = 0;  // how many samples at the front of the queue have been announced
  bool m_bDiscontinuity = false;
  int32_t m_OutputSamplesPendingToClient = 0;  // the samples that go out before the discontinuity

  // For the summary in the trace: ticks, and maxima in milliseconds.
  int64_t m_LastInputRequestTime = 0;
  int64_t m_LastOutputEventTime = 0;
  uint64_t m_MaxProcessInputLatency = 0;
  uint64_t m_MaxSubmitTime = 0;
  uint64_t m_MaxProcessOutputLatency = 0;
};

}  // namespace zev
