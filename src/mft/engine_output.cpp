// From framework data to a Media Foundation sample.
#include <cstring>
#include <optional>

#include "mft/com_check.h"
#include "mft/device_manager.h"
#include "mft/engine.h"
#include "mft/media_buffer.h"
#include "mft/mf_library.h"

namespace zev {
namespace {

// The two versions of Direct3D under one name.
bool IsOnDevice(ZEVContext* pContext, ID3D11Device* pDevice) { return pContext->GetDX11(ZEV_DX11_0) == pDevice; }
bool IsOnDevice(ZEVContext* pContext, IDirect3DDevice9* pDevice) { return pContext->GetDX9(ZEV_DX9) == pDevice; }
ZEV_RESULT PutOnDevice(ZEVContext* pContext, ID3D11Device* pDevice) { return pContext->InitDX11(pDevice, ZEV_DX11_1); }
ZEV_RESULT PutOnDevice(ZEVContext* pContext, IDirect3DDevice9* pDevice) { return pContext->InitDX9(pDevice); }

// A single field gets neither attribute.
void SetInterlaceAttributes(IMFSample* pSample, ZEV_FRAME_TYPE type) {
  if (type == ZEV_FRAME_PROGRESSIVE) {
    pSample->SetUINT32(MFSampleExtension_Interlaced, FALSE);
  } else if (type == ZEV_FRAME_INTERLEAVED_TOP_FIRST || type == ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST) {
    pSample->SetUINT32(MFSampleExtension_Interlaced, TRUE);
    pSample->SetUINT32(MFSampleExtension_BottomFieldFirst, type == ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST);
  }
}

}  // namespace

// Holds a picture, and all that it stands on, until Media Foundation reports that nobody uses its sample any more.
class ZEVEngine::OutputSampleTracker final : private GlobalRefCount, public ZEVCOMInterfaceImpl<IMFAsyncCallback> {
 public:
  OutputSampleTracker(ZEVEngine* pEngine, ZEVSurface* pPicture, ZEVSurface* pShown) noexcept
      : m_Held(Held{pEngine, pEngine->m_Component, pEngine->m_pTargetContext, pPicture, pShown}) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == __uuidof(IMFAsyncCallback)) return HandOutInterface(this, ppv);
    return ZEVCOMInterfaceImpl::QueryInterface(riid, ppv);
  }

  STDMETHODIMP GetParameters(DWORD* pFlags, DWORD* pQueue) override {
    if (pFlags == nullptr || pQueue == nullptr) return E_POINTER;
    *pFlags = 0;
    *pQueue = MFASYNC_CALLBACK_QUEUE_STANDARD;
    return S_OK;
  }

  STDMETHODIMP Invoke(IMFAsyncResult* pResult) override {
    if (ComPtr<IUnknown> pObject; pResult != nullptr && SUCCEEDED(pResult->GetObject(&pObject))) {
      if (const ZEVCOMInterfacePtr_T<IMFSample> pSample(pObject); pSample != nullptr) pSample->RemoveAllBuffers();
    }
    if (!m_Held) return S_OK;
    CountReturn(*m_Held->pEngine.Get());
    m_Held.reset();
    return S_OK;
  }

 private:
  // Released from the last to the first.
  struct Held {
    ComPtr<ZEVEngine> pEngine;
    ZEVComponentPtr pComponent;
    ZEVContextPtr pTargetContext;
    ZEVSurfacePtr pPicture;
    ZEVSurfacePtr pShown;  // the picture itself or its copy, which its device would otherwise reuse for the next one
  };

  void CountReturn(ZEVEngine& engine) const noexcept {
    RaiseAtomic(engine.m_OutputSamplesPeak, engine.m_OutputSamplesOutstanding.fetch_sub(1));
    engine.OnOutputSampleReturned(m_Held->pPicture);
  }

  std::optional<Held> m_Held;
};

HRESULT ZEVEngine::ZEVDataToIMFSample(ZEVData* pData, IMFSample** ppSample) {
  MFT_REFUSE_IF(pData == nullptr || ppSample == nullptr, E_INVALIDARG,
                L"ZEVEngine(%d)::ZEVDataToIMFSample() - invalid (NULL) arguments: (E_INVALIDARG)\n", m_InstanceId);

  ComPtr<IMFSample> pSample;
  HRESULT hr = E_INVALIDARG;
  if (const ZEVSurfacePtr pPicture(pData); pPicture != nullptr) {
    hr = WrapPicture(pPicture, &pSample);
  } else if (const ZEVBufferPtr pBuffer(pData); pBuffer != nullptr) {
    hr = WrapBuffer(pBuffer, &pSample);
  }
  MFT_RETURN_IF_FAILED(hr, L"ZEVEngine(%d)::ZEVDataToIMFSample() - convert surface to buffer failed with HRESULT(0x%X)",
                       m_InstanceId);

  pSample->SetSampleDuration(pData->GetDuration());
  // A sample of data without a time says so by having none.
  if (const int64_t pts = pData->GetPts(); pts != ZEVData::kNoTime) pSample->SetSampleTime(pts);
  *ppSample = pSample.Detach();
  return S_OK;
}

// The bytes are copied, so the sample needs no tracker.
HRESULT ZEVEngine::WrapBuffer(ZEVBuffer* pBuffer, IMFSample** ppSample) {
  m_OutputMemoryType = ZEV_MEMORY_HOST;
  ComPtr<IMFMediaBuffer> pMediaBuffer;
  MFT_RETURN_IF_FAILED(ZEVBufferToIMFMediaBuffer(pBuffer, &pMediaBuffer));
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateSample(ppSample),
                       L"ZEVEngine(%d)::ZEVDataToIMFSample() - MFCreateSample() failed with HRESULT(0x%X)",
                       m_InstanceId);
  return (*ppSample)->AddBuffer(pMediaBuffer.Get());
}

HRESULT ZEVEngine::WrapPicture(ZEVSurface* pPicture, IMFSample** ppSample) {
  const ZEVSurfacePtr pShown = BringToPipelineDevice(pPicture);
  if (pShown == nullptr) return E_FAIL;

  ComPtr<IMFMediaBuffer> pMediaBuffer;
  MFT_RETURN_IF_FAILED(ZEVSurfaceToIMFMediaBuffer(pShown, &pMediaBuffer),
                       L"ZEVEngine(%d)::ZEVDataToIMFSample() - ZEVSurfaceToIMFMediaBuffer() failed with HRESULT(0x%X)",
                       m_InstanceId);
  if (m_pIdleSample == nullptr) MFPlat().MFCreateVideoSampleFromSurface(nullptr, &m_pIdleSample);
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateVideoSampleFromSurface(nullptr, ppSample),
                       L"ZEVEngine(%d)::ZEVDataToIMFSample() - MFCreateVideoSampleFromSurface/MFCreateTrackedSample() "
                       L"failed with HRESULT(0x%X)",
                       m_InstanceId);
  if (GUID subtype; !SurfaceFormatToMFSubtype(pShown->GetFormat(), &subtype)) return E_FAIL;
  MFT_RETURN_IF_FAILED((*ppSample)->AddBuffer(pMediaBuffer.Get()),
                       L"ZEVEngine(%d)::ZEVDataToIMFSample() - AddBuffer() failed with HRESULT(0x%X)", m_InstanceId);
  SetInterlaceAttributes(*ppSample, pShown->GetFrameType());
  return AttachOutputTracker(*ppSample, pPicture, pShown);
}

// Answers the picture itself when it lies on the pipeline's device, and also when it cannot leave its own: whether such
// a frame is of any use is for the transform to say.
ZEVSurfacePtr ZEVEngine::BringToPipelineDevice(ZEVSurface* pPicture) {
  const ZEV_MEMORY_TYPE type = pPicture->GetMemoryType();
  if (m_pDeviceManager == nullptr || (type != ZEV_MEMORY_DX9 && type != ZEV_MEMORY_DX11)) return pPicture;
  const D3DDeviceLocker locker(m_pDeviceManager.get());
  return PrepareTargetContext(type) ? CopyToTargetContext(pPicture) : ZEVSurfacePtr(pPicture);
}

// Answers whether a copy is both needed and possible.
template <typename Device>
bool ZEVEngine::PrepareTargetContext(Device* pPipelineDevice, const wchar_t* pInitFailure) {
  if (pPipelineDevice == nullptr || IsOnDevice(m_pContext, pPipelineDevice)) {
    m_pTargetContext = m_pContext;
    return false;
  }
  if (m_pTargetContext != nullptr && IsOnDevice(m_pTargetContext, pPipelineDevice)) return true;

  ZEV_RESULT result = ZEVCreateContext(m_pTargetContext.Receive());
  MFT_REFUSE_IF(result != ZEV_OK, false,
                L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to create target context. ZEV_RESULT(%s)", m_InstanceId,
                ZEVGetResultText(result));
  result = PutOnDevice(m_pTargetContext, pPipelineDevice);
  MFT_REFUSE_IF(result != ZEV_OK, false, pInitFailure, m_InstanceId, ZEVGetResultText(result));
  return true;
}

bool ZEVEngine::PrepareTargetContext(ZEV_MEMORY_TYPE type) {
  if (type == ZEV_MEMORY_DX11) {
    ComPtr<ID3D11Device> pDevice;
    m_pDeviceManager->GetDX11(&pDevice);
    return PrepareTargetContext(pDevice.Get(),
                                L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to initialize target context with a "
                                L"DX11 device. ZEV_RESULT(%s)");
  }
  ComPtr<IDirect3DDevice9> pDevice;
  m_pDeviceManager->GetDX9(&pDevice);
  return PrepareTargetContext(pDevice.Get(),
                              L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to initialize target context with a DX9 "
                              L"device. ZEV_RESULT(%s)");
}

// Two devices share nothing, so the way leads through host memory. Null when the second half of it fails.
ZEVSurfacePtr ZEVEngine::CopyToTargetContext(ZEVSurface* pPicture) {
  const ZEV_MEMORY_TYPE type = pPicture->GetMemoryType();
  ZEVDataPtr pDuplicate;
  ZEV_RESULT result = pPicture->Duplicate(type, pDuplicate.Receive());
  MFT_REFUSE_IF(result != ZEV_OK, pPicture,
                L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to duplicate a surface in GPU memory. ZEV_RESULT(%s)",
                m_InstanceId, ZEVGetResultText(result));
  result = pDuplicate->Convert(ZEV_MEMORY_HOST);
  MFT_REFUSE_IF(result != ZEV_OK, pPicture,
                L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to convert a surface in host memory. ZEV_RESULT(%s)",
                m_InstanceId, ZEVGetResultText(result));

  ZEVPlane* const pPlane = ZEVSurfacePtr(pDuplicate)->GetPlaneAt(0);
  ZEVSurfacePtr pCopy;
  result = m_pTargetContext->CreateSurfaceFromHostNative(pPicture->GetFormat(), pPlane->GetWidth(), pPlane->GetHeight(),
                                                         pPlane->GetHPitch(), pPlane->GetVPitch(), pPlane->GetNative(),
                                                         pCopy.Receive(), nullptr);
  MFT_REFUSE_IF(
      result != ZEV_OK, nullptr,
      L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to create a surface from buffer in host memory. ZEV_RESULT(%s)",
      m_InstanceId, ZEVGetResultText(result));
  pCopy->SetFrameType(pPicture->GetFrameType());
  result = pCopy->Convert(type);
  MFT_REFUSE_IF(
      result != ZEV_OK, nullptr,
      L"ZEVEngine(%d)::ZEVDataToIMFSample() - Failed to convert a temporary surface from host memory. ZEV_RESULT(%s)",
      m_InstanceId, ZEVGetResultText(result));
  return pCopy;
}

HRESULT ZEVEngine::ZEVBufferToIMFMediaBuffer(ZEVBuffer* pBuffer, IMFMediaBuffer** ppMediaBuffer) {
  const auto size = static_cast<DWORD>(pBuffer->GetSize());
  ComPtr<IMFMediaBuffer> pMediaBuffer;
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateMemoryBuffer(size, &pMediaBuffer),
                       L"ZEVEngine(%d)::ZEVBufferToIMFMediaBuffer() - MFCreateMemoryBuffer failed with HRESULT(0x%X)",
                       m_InstanceId);
  MFT_RETURN_IF_FAILED(
      pMediaBuffer->SetCurrentLength(size),
      L"ZEVEngine(%d)::ZEVBufferToIMFMediaBuffer() - MFBuffer->SetCurrentLength failed with HRESULT(0x%X)",
      m_InstanceId);
  const MediaBufferLock locked(pMediaBuffer.Get());
  MFT_RETURN_IF_FAILED(locked.Result(),
                       L"ZEVEngine(%d)::ZEVBufferToIMFMediaBuffer() - MFBuffer->Lock failed with HRESULT(0x%X)",
                       m_InstanceId);
  std::memcpy(locked.Data(), pBuffer->GetNative(), size);
  *ppMediaBuffer = pMediaBuffer.Detach();
  return S_OK;
}

HRESULT ZEVEngine::ZEVSurfaceToIMFMediaBuffer(ZEVSurface* pSurface, IMFMediaBuffer** ppMediaBuffer) {
  m_OutputMemoryType = pSurface->GetMemoryType();
  void* const pNative = pSurface->GetPlaneAt(0)->GetNative();
  if (m_OutputMemoryType == ZEV_MEMORY_DX9) {
    MFT_RETURN_IF_FAILED(
        MFPlat().MFCreateDXSurfaceBuffer(__uuidof(IDirect3DSurface9), static_cast<IDirect3DSurface9*>(pNative), FALSE,
                                         ppMediaBuffer),
        L"ZEVEngine(%d)::ZEVSurfaceToIMFMediaBuffer() - MFCreateDXSurfaceBuffer failed with HRESULT(0x%X)",
        m_InstanceId);
  } else if (m_OutputMemoryType == ZEV_MEMORY_DX11) {
    MFT_RETURN_IF_FAILED(
        MFPlat().MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), static_cast<ID3D11Texture2D*>(pNative), 0, FALSE,
                                           ppMediaBuffer),
        L"ZEVEngine(%d)::ZEVSurfaceToIMFMediaBuffer() - MFCreateDXGISurfaceBuffer failed with HRESULT(0x%X)",
        m_InstanceId);
  } else {
    return E_INVALIDARG;
  }

  DWORD length = 0;
  if (SUCCEEDED((*ppMediaBuffer)->GetMaxLength(&length)) && length != 0) (*ppMediaBuffer)->SetCurrentLength(length);
  return S_OK;
}

// Without a tracker the next frame would overwrite the sample's picture, so such a sample must not be handed out.
HRESULT ZEVEngine::AttachOutputTracker(IMFSample* pSample, ZEVSurface* pPicture, ZEVSurface* pShown) {
  const ZEVCOMInterfacePtr_T<IMFTrackedSample> pTracked(pSample);
  if (pTracked == nullptr) return E_NOINTERFACE;
  MFT_RETURN_IF_FAILED(
      pTracked->SetAllocator(MakeComObject<OutputSampleTracker>(this, pPicture, pShown).Get(), nullptr));
  ++m_OutputSamplesOutstanding;
  return S_OK;
}

}  // namespace zev
