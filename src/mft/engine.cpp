/*
 * Drives a codec component on a framework context: it puts both on a device, feeds samples in,
 * collects pictures and passes on to each output sample what its input brought along. Init has to
 * come first, because submitting, querying and draining fail while there is no component. Submit
 * time, frame number and input attributes travel through the component as properties of the data,
 * and DescribeOutput reads them back at the far end. m_Lock guards the context, the component and
 * the counters during these calls, but QueryOutput takes it only once the component has answered.
 * Exceptions inside the larger calls are turned into result codes.
 */
#include "mft/engine.h"

#include <algorithm>
#include <utility>

#include "mft/attributes_storage.h"
#include "mft/com_check.h"
#include "mft/milliseconds.h"

namespace zev {
namespace {

constexpr DWORD kDrainRetryPauseMs = 5;

// The compressed flag matters for host memory alone; the device kinds are described as pictures
// whatever it says.
const wchar_t* DescribeMemory(ZEV_MEMORY_TYPE type, bool compressed) {
  switch (type) {
    case ZEV_MEMORY_HOST: return compressed ? L"Compressed buffer in host memory" : L"Surface in host memory";
    case ZEV_MEMORY_DX9: return L"DX9 surface";
    case ZEV_MEMORY_DX11: return L"DX11 texture";
    default: return L"Unknown";
  }
}

}  // namespace

ZEVEngine::ZEVEngine(const ZEVMFTDescriptor* pDescriptor, int32_t instanceId)
    : m_pDescriptor(pDescriptor), m_InstanceId(instanceId) {
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVEngine(%d)::+++++++++++++ ZEVEngine created ++++++++++++++++", m_InstanceId);
  ZEVCreateContext(m_pContext.Receive());  // tried again at Init
  ZEVPerformanceCounterPtr pCounter;
  ZEVPerformanceMonitor::Get()->CreateCounter("ZEVEngine", pCounter.Receive());
  ZEVPerformanceCounted::SetPerformanceCounter(pCounter);
}

ZEVEngine::~ZEVEngine() {
  ZEV_TRACE(ZEV_TRACE_DEBUG,
            L"ZEVEngine(%d)::~ZEVEngine() ------------ ZEVEngine destroyed, unreleased samples input: %d, "
            L"output (final/peak): %d/%d",
            m_InstanceId, m_pSamplesInProcessing->load(), m_OutputSamplesOutstanding.load(),
            m_OutputSamplesPeak.load());
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVEngine(%d)::~ZEVEngine() Input format: %s", m_InstanceId,
            DescribeMemory(m_InputMemoryType, m_pDescriptor->IsInputCompressed()));
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVEngine(%d)::~ZEVEngine() Output format: %s", m_InstanceId,
            DescribeMemory(m_OutputMemoryType, m_pDescriptor->IsOutputCompressed()));
  // The qualified name says what happens anyway: the derived engine is gone by now, so an override
  // of Terminate could not run here.
  ZEVEngine::Terminate();
}

ZEV_RESULT ZEVEngine::ResetContext() noexcept {
  // A context that exists is terminated rather than replaced, because the component was created
  // with this very object. One is created here only if the constructor's attempt failed.
  return m_pContext == nullptr ? ZEVCreateContext(m_pContext.Receive()) : m_pContext->Terminate();
}

ZEV_RESULT ZEVEngine::InitContext(ID3D11Device* pDevice) noexcept {
  const ZEV_RESULT result = ResetContext();
  return result == ZEV_OK ? m_pContext->InitDX11(pDevice, ZEV_DX11_0) : result;
}

ZEV_RESULT ZEVEngine::InitContext(IDirect3DDevice9* pDevice) noexcept {
  const ZEV_RESULT result = ResetContext();
  return result == ZEV_OK ? m_pContext->InitDX9(pDevice) : result;
}

template <typename Device>
ZEV_RESULT ZEVEngine::InitOnDevice(Device* pDevice, const MFTVideoFormat& input, const MFTVideoFormat& output) noexcept
    try {
  ZEVLock lock(&m_Lock);
  // The context comes first, since InitComponent hands it to the component that it creates.
  if (const ZEV_RESULT result = InitContext(pDevice); result != ZEV_OK) return result;
  const ZEV_RESULT result = InitComponent(input, output);

  // The default adapter may know a codec that the pipeline's does not. Every frame is then copied across.
  if (result != ZEV_CODEC_NOT_SUPPORTED || InitContext(static_cast<Device*>(nullptr)) != ZEV_OK) return result;
  // The component of the first attempt is used again, on the same context with another device. If
  // that device could not be had, the caller has already received ZEV_CODEC_NOT_SUPPORTED from the
  // first attempt. The cast of the null pointer picks the InitContext overload, so a Direct3D 9
  // engine stays with Direct3D 9.
  return InitComponent(input, output);
} catch (...) {
  // The lock is free again here, as the locals of a function try block end before its handler
  // runs.
  return ZEVResultFromException();
}

ZEV_RESULT ZEVEngine::Init(ID3D11Device* pDevice, const MFTVideoFormat& input, const MFTVideoFormat& output) noexcept {
  const ZEVPerformanceCounterScope timed(GetPerformanceCounter(), "ZEVEngine::Init");
  return InitOnDevice(pDevice, input, output);
}

ZEV_RESULT ZEVEngine::InitDX9(IDirect3DDevice9* pDevice, const MFTVideoFormat& input,
                              const MFTVideoFormat& output) noexcept {
  return InitOnDevice(pDevice, input, output);
}

ZEV_RESULT ZEVEngine::InitComponent(const MFTVideoFormat& input, const MFTVideoFormat& output) {
  const ZEVPerformanceCounterScope timed(GetPerformanceCounter(), "ZEVEngine::InitComponent");
  // Format, interlace mode and area are kept for the input side, which reads them for every sample
  // to upload pixels, choose the frame type and set the crop.
  m_InputFormat = input.format;
  m_InputInterlaceMode = input.interlaceMode;
  // One unknown format is accepted; the call is refused only when neither side names a surface
  // format.
  MFT_REFUSE_IF(input.format == ZEV_SURFACE_UNKNOWN && output.format == ZEV_SURFACE_UNKNOWN, ZEV_FAIL,
                L"ZEVEngine(%d)::InitComponent() ERROR: Failed to convert an invalid output format.\n", m_InstanceId);
  m_InputArea = input.area;

  // A component outlives Terminate, so a repeated Init finds it here and merely initializes it
  // again.
  if (m_Component == nullptr) m_Component = CreateComponent(m_pContext);
  MFT_REFUSE_IF(m_Component == nullptr, ZEV_FAIL,
                L"ZEVEngine(%d)::InitComponent() ERROR: Failed to create ZEV Component.\n", m_InstanceId);

  const int64_t start = zev_high_precision_clock();
  const ZEV_RESULT result = OnInitComponent(input, output);
  MFT_REFUSE_IF(result != ZEV_OK, result,
                L"ZEVEngine(%d)::InitComponent() ERROR: Failed to initialize ZEV Component. ZEV_RESULT(%s)",
                m_InstanceId, ZEVGetResultText(result));
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVEngine(%d)::InitComponent() SUCCESS, init/reinit time: %llu ms", m_InstanceId,
            MillisecondsSince(start));
  return ZEV_OK;
}

ZEV_RESULT ZEVEngine::Terminate() noexcept {
  ZEVLock lock(&m_Lock);
  ZEV_RESULT result = ZEV_OK;
  if (m_Component != nullptr) {
    // The component ends before the context on which it was created. Both pointers are kept, which
    // is what lets Init run again afterwards.
    m_Component->Drain();
    result = m_Component->Terminate();
  }
  if (m_pContext != nullptr) result = m_pContext->Terminate();
  return result;
}

int32_t ZEVEngine::GetInputsNeeded(int32_t pendingInputRequests, int32_t queuedOutputs) noexcept {
  ZEVLock lock(&m_Lock);
  // With one input allowed, two outputs queued and a limit of three, no pending request gives
  // max(1 - 0, 0) = 1 and one pending request gives 0. A third queued output stops the requests
  // altogether. The lower bound keeps the answer from going negative when more requests are
  // pending than the limit allows.
  return queuedOutputs < GetMaxOutputSamples() ? std::max(GetMaxInputSamples() - pendingInputRequests, 0) : 0;
}

ZEV_RESULT ZEVEngine::SubmitInput(IMFSample* pSample, bool copyThroughSystemMemory) noexcept try {
  // Taken before the lock, so that the time spent waiting for it counts as part of the frame's
  // latency.
  const int64_t submitTime = zev_high_precision_clock();
  ZEVLock lock(&m_Lock);
  MFT_REFUSE_IF(m_Component == nullptr, ZEV_FAIL, L"ZEVEngine(%d)::SubmitInput() failed, m_Component == NULL",
                m_InstanceId);

  ZEVDataPtr pData;
  // Whatever went wrong in the conversion, the caller sees ZEV_FAIL, which means that the sample
  // is not asked for again.
  if (FAILED(IMFSampleToZEVData(pSample, pData.Receive(), copyThroughSystemMemory))) return ZEV_FAIL;
  OnBeforeSubmit(pSample, pData);
  ZEV_CHECK_RESULT(pData->SetProperty(kSubmitTimeProperty, submitTime));

  const ZEV_RESULT result = m_Component->SubmitInput(pData);
  // The exchange stands on the left so that the last result is stored on every call. Two
  // ZEV_INPUT_FULL in a row make the second one silent, while a change from ZEV_INPUT_FULL to
  // ZEV_DECODER_NO_FREE_SURFACES is traced once more.
  const bool stillFull = std::exchange(m_LastSubmitResult, result) == result && IsEngineFull(result);
  if (result == ZEV_OK) {
    // Counts accepted inputs only. The number was written into the data before this step, so the
    // first input carries 0, and a refused one carries the same number when it comes again.
    ++m_FrameCount;
    ++*m_pSamplesInProcessing;
    OnInputSubmitted();
  } else if (result != ZEV_NEED_MORE_INPUT && !stillFull) {  // a full engine is asked again every millisecond
    ZEV_TRACE(ZEV_TRACE_ERROR, L"ZEVEngine(%d)::SubmitInput(): SubmitInput() failed, ZEV_RESULT(%s)", m_InstanceId,
              ZEVGetResultText(result));
  }
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVEngine::QueryOutput(IMFSample** ppSample) noexcept try {
  if (ppSample == nullptr) return ZEV_INVALID_ARG;
  if (m_Component == nullptr) return ZEV_FAIL;

  ZEVDataPtr pData;
  // Asked without the engine lock, which is needed only for turning the answer into a sample.
  const ZEV_RESULT result = m_Component->QueryOutput(pData.Receive());
  if (result == ZEV_EOF) return result;
  MFT_REFUSE_IF(result != ZEV_OK && result != ZEV_REPEAT, result,
                L"ZEVEngine(%d)::QueryOutput(): ZEVComponent::QueryOutput failed with ZEV_RESULT(%s)\n", m_InstanceId,
                ZEVGetResultText(result));
  // Success without data becomes ZEV_REPEAT, so a caller that gets ZEV_OK can rely on having a
  // sample.
  if (pData == nullptr) return ZEV_REPEAT;

  ZEVLock lock(&m_Lock);
  ComPtr<IMFSample> pSample;
  const HRESULT hr = ZEVDataToIMFSample(pData, &pSample);
  MFT_REFUSE_IF(FAILED(hr), ZEV_FAIL,
                L"ZEVEngine(%d)::ZEVDataToIMFSample(): MFCreateSample failed with HRESULT(0x%X)\n", m_InstanceId, hr);
  DescribeOutput(pData, pSample.Get());
  *ppSample = pSample.Detach();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

// Gives the sample what its input sent along.
void ZEVEngine::DescribeOutput(ZEVData* pData, IMFSample* pSample) {
  ZEVMFAttributesStoragePtr pStorage;
  ComPtr<IMFAttributes> pInputAttributes;
  pData->GetProperty(kAttributesProperty, &pStorage);
  if (pStorage != nullptr) pStorage->GetMFAttributes(&pInputAttributes);
  OnOutputSample(pData, pSample, pInputAttributes.Get());
  // Comes after the hook, which may still read the property. Clearing it keeps a picture that
  // lives on from holding the attributes of its input.
  pData->SetProperty(kAttributesProperty, static_cast<ZEVInterface*>(nullptr));

  int64_t submitTime = 0;
  uint32_t frameNumber = 0;
  pData->GetProperty(kSubmitTimeProperty, &submitTime);
  pData->GetProperty(kFrameNumberProperty, &frameNumber);
  pSample->SetUINT64(ZEV_SAMPLE_SUBMIT_TIME, submitTime);
  // The distance between this time and the submit time is what the frame spent in the engine,
  // waiting included.
  pSample->SetUINT64(ZEV_SAMPLE_ENGINE_OUTPUT_TIME, zev_high_precision_clock());
  pSample->SetUINT32(ZEV_SAMPLE_FRAME_NUMBER, frameNumber);
}

ZEV_RESULT ZEVEngine::Drain() noexcept {
  ZEVLock lock(&m_Lock);
  if (m_Component == nullptr) return ZEV_FAIL;
  const ZEV_RESULT result = m_Component->Drain();
  // The caller has to ask again after this result, and the pause keeps such a loop from spinning.
  if (result == ZEV_INPUT_FULL) Sleep(kDrainRetryPauseMs);
  return result;
}

ZEV_RESULT ZEVEngine::Flush() noexcept {
  ZEVLock lock(&m_Lock);
  const ZEV_RESULT result = m_Component != nullptr ? m_Component->Flush() : ZEV_FAIL;
  *m_pSamplesInProcessing = 0;
  return result;
}

void ZEVEngine::SetDeviceManager(const std::shared_ptr<D3DDeviceManager>& pDeviceManager) noexcept {
  // QueryOutput converts under the same lock, so the manager cannot change in the middle of a
  // picture.
  ZEVLock lock(&m_Lock);
  m_pDeviceManager = pDeviceManager;
}

}  // namespace zev
