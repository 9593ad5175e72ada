// The engine between a transform's samples and a framework component. A codec's engine says which component that is.
//
// Called under the transform lock, except for the return of samples, which comes on Media Foundation's work queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/performance_scopes.h"
#include "base/sync.h"
#include "mft/com_object.h"
#include "mft/descriptor.h"
#include "mft/engine_interface.h"
#include "zev/component.h"
#include "zev/context.h"

namespace zev {

class ZEVEngine : public ZEVCOMInterfaceImpl<IZEVEngine>, public ZEVPerformanceCounted, private GlobalRefCount {
 public:
  ZEVEngine(const ZEVMFTDescriptor* pDescriptor, int32_t instanceId);
  ~ZEVEngine() override;

  ZEV_RESULT Init(ID3D11Device* pDevice, const MFTVideoFormat& input, const MFTVideoFormat& output) noexcept override;
  ZEV_RESULT InitDX9(IDirect3DDevice9* pDevice, const MFTVideoFormat& input,
                     const MFTVideoFormat& output) noexcept override;
  ZEV_RESULT Terminate() noexcept override;
  int32_t GetMaxInputSamples() noexcept override { return 1; }
  int32_t GetInputsNeeded(int32_t pendingInputRequests, int32_t queuedOutputs) noexcept override;
  ZEV_RESULT SubmitInput(IMFSample* pSample, bool copyThroughSystemMemory) noexcept override;
  ZEV_RESULT QueryOutput(IMFSample** ppSample) noexcept override;
  bool IsOutputReady() noexcept override { return true; }
  ZEV_RESULT Drain() noexcept override;
  ZEV_RESULT Flush() noexcept override;
  void SetDeviceManager(const std::shared_ptr<D3DDeviceManager>& pDeviceManager) noexcept override;
  int32_t GetSamplesInProcessing() noexcept override { return *m_pSamplesInProcessing; }

 protected:
  static constexpr wchar_t kTraceScope[] = L"ZEV MFT ZEVEngine";

  // How many output samples may wait in the transform before the engine stops asking for input.
  virtual int32_t GetMaxOutputSamples() noexcept = 0;

  // Null on failure.
  virtual ZEVComponentPtr CreateComponent(ZEVContext* pContext) = 0;
  virtual ZEV_RESULT InitComponent(const MFTVideoFormat& input, const MFTVideoFormat& output);
  virtual ZEV_RESULT OnInitComponent(const MFTVideoFormat& input, const MFTVideoFormat& output) = 0;

  // Hooks, all called under the engine lock but the last, which comes on Media Foundation's work queue.
  virtual void OnBeforeSubmit(IMFSample*, ZEVData*) {}
  virtual void OnOutputSample(ZEVData*, IMFSample*, IMFAttributes* /*pInputAttributes, may be null*/) {}
  virtual void OnInputSubmitted() {}
  virtual void OnOutputSampleReturned(ZEVData*) noexcept {}

  // Puts the context on this device alone, or, for null, on one of its own.
  ZEV_RESULT InitContext(ID3D11Device* pDevice) noexcept;
  ZEV_RESULT InitContext(IDirect3DDevice9* pDevice) noexcept;

  ZEVCriticalSection m_Lock;
  ZEVContextPtr m_pContext;
  ZEVComponentPtr m_Component;

 private:
  class InputSampleTracker;
  class OutputSampleTracker;

  // Properties of the input data, which the component passes on to the picture.
  static constexpr wchar_t kAttributesProperty[] = L"MFAttributes";
  static constexpr wchar_t kFrameTypeProperty[] = L"ZEVInterlacedFlag";
  static constexpr wchar_t kFrameNumberProperty[] = L"ZEVEngine_FRAME_CNT";
  static constexpr wchar_t kSubmitTimeProperty[] = L"ZEVEngine_SUBMIT_FRAME_TIMESTAMP";

  template <typename Device>
  ZEV_RESULT InitOnDevice(Device* pDevice, const MFTVideoFormat& input, const MFTVideoFormat& output) noexcept;
  ZEV_RESULT ResetContext() noexcept;
  void DescribeOutput(ZEVData* pData, IMFSample* pSample);

  // engine_input.cpp
  HRESULT IMFSampleToZEVData(IMFSample* pSample, ZEVData** ppData, bool copyThroughSystemMemory);
  ZEVSurfacePtr ImportDX11Texture(IMFMediaBuffer* pBuffer, bool copyThroughSystemMemory);
  ZEVSurfacePtr ImportDX9Surface(IMFMediaBuffer* pBuffer, bool copyThroughSystemMemory);
  ZEVSurfacePtr ImportHostPicture(IMFMediaBuffer* pBuffer);
  ZEVSurfacePtr UploadRows(IMFMediaBuffer* pBuffer, ZEV_MEMORY_TYPE type, const wchar_t* pLockFailure);
  ZEVSurfacePtr UploadPixels(BYTE* pPixels, int32_t pitch, ZEV_MEMORY_TYPE type);
  HRESULT WrapCompressedBuffer(IMFSample* pSample, IMFMediaBuffer* pBuffer, ZEVDataPtr& pData);
  HRESULT DescribeInput(IMFSample* pSample, ZEVData* pData);

  // engine_output.cpp
  HRESULT ZEVDataToIMFSample(ZEVData* pData, IMFSample** ppSample);
  HRESULT WrapBuffer(ZEVBuffer* pBuffer, IMFSample** ppSample);
  HRESULT WrapPicture(ZEVSurface* pPicture, IMFSample** ppSample);
  bool PrepareTargetContext(ZEV_MEMORY_TYPE type);
  template <typename Device>
  bool PrepareTargetContext(Device* pPipelineDevice, const wchar_t* pInitFailure);
  ZEVSurfacePtr BringToPipelineDevice(ZEVSurface* pPicture);
  ZEVSurfacePtr CopyToTargetContext(ZEVSurface* pPicture);
  HRESULT ZEVBufferToIMFMediaBuffer(ZEVBuffer* pBuffer, IMFMediaBuffer** ppMediaBuffer);
  HRESULT ZEVSurfaceToIMFMediaBuffer(ZEVSurface* pSurface, IMFMediaBuffer** ppMediaBuffer);
  HRESULT AttachOutputTracker(IMFSample* pSample, ZEVSurface* pPicture, ZEVSurface* pShown);

  const ZEVMFTDescriptor* const m_pDescriptor;
  const int32_t m_InstanceId;
  std::shared_ptr<D3DDeviceManager> m_pDeviceManager;
  ZEVContextPtr m_pTargetContext;  // on the pipeline's device: m_pContext itself while no copy is needed

  // Never used. The video renderer's library may run a thread for as long as any of its samples lives; without this one
  // it would start and end that thread for every frame, at many times the cost of everything else here.
  ComPtr<IMFSample> m_pIdleSample;

  MFTVideoArea m_InputArea;
  ZEV_SURFACE_FORMAT m_InputFormat = ZEV_SURFACE_UNKNOWN;
  UINT32 m_InputInterlaceMode = MFVideoInterlace_Progressive;
  ZEV_MEMORY_TYPE m_InputMemoryType = ZEV_MEMORY_UNKNOWN;
  ZEV_MEMORY_TYPE m_OutputMemoryType = ZEV_MEMORY_UNKNOWN;

  // The input trackers share the count rather than hold the engine. The component holds them, so that would be a cycle;
  // and they end under the component's locks, where the engine's must not be taken.
  const std::shared_ptr<std::atomic<int32_t>> m_pSamplesInProcessing = std::make_shared<std::atomic<int32_t>>(0);
  // Counted without the lock, so that a sample coming back never waits for a frame that is being decoded.
  std::atomic<int32_t> m_OutputSamplesOutstanding = 0;
  std::atomic<int32_t> m_OutputSamplesPeak = 0;
  uint32_t m_FrameCount = 0;
  ZEV_RESULT m_LastSubmitResult = ZEV_OK;
};

}  // namespace zev
