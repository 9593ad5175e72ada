#include "mft/merits.h"

#include <strmif.h>

#include <memory>

#include "mft/adapters.h"
#include "mft/com_check.h"
#include "mft/device_manager.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"OutputProtectionManager";

// The driver's private decoder extension, and its command for this handshake.
constexpr UINT kRelayFunction = 0x800;
constexpr uint32_t kRelayCommand = 9;

// H.264, variable-length decoding without film grain. Nothing is ever decoded with it.
constexpr GUID kRelayProfile = {0xBF22AD00, 0x03EA, 0x4690, {0x80, 0x77, 0x47, 0x33, 0x46, 0x20, 0x9B, 0x7E}};
constexpr UINT kRelayWidth = 720;
constexpr UINT kRelayHeight = 480;

constexpr GUID kNoEncryption = {0x1B81BED0, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
constexpr auto kFormatNV12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

}  // namespace

HRESULT ZEVMFTMerits::StartInitialization(OPM_RANDOM_NUMBER* pRandom, BYTE** ppCertificate, ULONG* pLength) try {
  if (pRandom == nullptr || ppCertificate == nullptr || pLength == nullptr) return E_POINTER;
  *ppCertificate = nullptr;
  *pLength = 0;

  ReleaseRelayDecoder();
  m_bUseDXVA = false;
  if (SUCCEEDED(CreateDecoderDX11()) && SUCCEEDED(FetchCertificate(pRandom, ppCertificate, pLength))) return S_OK;

  ReleaseRelayDecoder();
  m_bUseDXVA = true;
  HRESULT hr = CreateDecoderDXVA();
  if (SUCCEEDED(hr)) hr = FetchCertificate(pRandom, ppCertificate, pLength);
  if (FAILED(hr)) {
    *pLength = 0;
    ReleaseRelayDecoder();
  }
  return hr;
} catch (...) {
  return HResultFromException();
}

HRESULT ZEVMFTMerits::FinishInitialization(const OPM_ENCRYPTED_INITIALIZATION_PARAMETERS* pParameters) {
  if (pParameters == nullptr) return E_POINTER;
  if (m_bUseDXVA && !HasRelayDecoder()) return E_FAIL;
  MFT_REFUSE_IF(!HasRelayDecoder(), E_FAIL, L"FinishInitializationDX11() failed");

  m_Block.pInitialization = pParameters;
  const HRESULT hr =
      Relay(Phase::FinishInitialization, {L"FinishInitializationDX11() - DecoderExtension failed with HRESULT(0x%X)",
                                          L"FinishInitializationDXVA() - DXVA Execute failed with HRESULT(0x%X)"});
  if (FAILED(hr)) ReleaseRelayDecoder();
  return hr;
}

HRESULT ZEVMFTMerits::GetInformation(const OPM_GET_INFO_PARAMETERS* pParameters, OPM_REQUESTED_INFORMATION* pAnswer) {
  static constexpr FailureTexts kTexts = {L"GetInformationDX11() - DecoderExtension failed with HRESULT(0x%X)",
                                          L"GetInformationDXVA() - DXVA Execute failed with HRESULT(0x%X)"};
  if (pParameters == nullptr || pAnswer == nullptr) return E_POINTER;
  if (m_bUseDXVA && !HasRelayDecoder()) return E_FAIL;
  MFT_REFUSE_IF(!HasRelayDecoder(), E_FAIL, L"GetInformationDX11() failed");

  m_Block.pRequest = pParameters;
  m_Block.pAnswer = pAnswer;
  HRESULT hr = Relay(Phase::Request, kTexts);
  if (SUCCEEDED(hr)) hr = Relay(Phase::Answer, kTexts);
  ReleaseRelayDecoder();
  return hr;
}

HRESULT ZEVMFTMerits::FetchCertificate(OPM_RANDOM_NUMBER* pRandom, BYTE** ppCertificate, ULONG* pLength) noexcept {
  static constexpr FailureTexts kTexts = {
      L"StartInitializationDX11() - DecoderExtension failed with HRESULT(0x%X)",
      L"StartInitializationDXVA() - VideoDecoder Execute failed with HRESULT(0x%X)"};
  *pLength = 0;
  m_Block = {};
  MFT_RETURN_IF_FAILED(Relay(Phase::Begin, kTexts));
  m_Block.pCertificateLength = pLength;
  MFT_RETURN_IF_FAILED(Relay(Phase::CertificateLength, kTexts));

  std::unique_ptr<void, decltype(&CoTaskMemFree)> pCertificate(CoTaskMemAlloc(*pLength), CoTaskMemFree);
  MFT_REFUSE_IF(pCertificate == nullptr, E_OUTOFMEMORY,
                m_pVideoDecoder != nullptr
                    ? L"StartInitializationDX11() - StartInitializationDX11() - CoTaskMemAlloc failed"
                    : L"StartInitializationDXVA() - CoTaskMemAlloc failed");
  m_Block.pRandom = pRandom;
  m_Block.pCertificate = static_cast<BYTE*>(pCertificate.get());
  MFT_RETURN_IF_FAILED(Relay(Phase::Certificate, kTexts));
  *ppCertificate = static_cast<BYTE*>(pCertificate.release());
  return S_OK;
}

HRESULT ZEVMFTMerits::Relay(Phase phase, const FailureTexts& texts) noexcept {
  m_Block.phase = phase;
  uint32_t command = kRelayCommand;
  if (m_pVideoDecoder != nullptr) {
    const D3D11_VIDEO_DECODER_EXTENSION extension = {kRelayFunction, &command, sizeof(command), &m_Block,
                                                     sizeof(m_Block)};
    MFT_RETURN_IF_FAILED(m_pVideoContext->DecoderExtension(m_pVideoDecoder.Get(), &extension), texts.dx11);
  } else {
    DXVA2_DecodeExtensionData extension = {kRelayFunction, &command, sizeof(command), &m_Block, sizeof(m_Block)};
    const DXVA2_DecodeExecuteParams parameters = {.pExtensionData = &extension};
    MFT_RETURN_IF_FAILED(m_pDXVADecoder->Execute(&parameters), texts.dxva);
  }
  return S_OK;
}

void ZEVMFTMerits::ReleaseRelayDecoder() noexcept {
  m_pDXVADecoder = nullptr;
  m_RenderTargets = {};
  m_pVideoDecoder = nullptr;
  m_pVideoContext = nullptr;
}

HRESULT ZEVMFTMerits::CreateDecoderDX11() noexcept {
  ComPtr<ID3D11Device> pDevice;
  ComPtr<ID3D11DeviceContext> pContext;
  ComPtr<ID3D11VideoDevice> pVideoDevice;
  MFT_RETURN_IF_FAILED(FindQORAdapter(&pDevice, &pContext),
                       L"StartInitializationDX11() - D3D11CreateDevice failed with HRESULT(0x%X)");
  MFT_RETURN_IF_FAILED(pContext->QueryInterface(IID_PPV_ARGS(&m_pVideoContext)),
                       L"StartInitializationDX11() - QueryInterface(IID_ID3D11VideoContext) failed with HRESULT(0x%X)");
  MFT_RETURN_IF_FAILED(pDevice->QueryInterface(IID_PPV_ARGS(&pVideoDevice)),
                       L"StartInitializationDX11() - QueryInterface(IID_ID3D11VideoDevice) failed with HRESULT(0x%X)");

  const D3D11_VIDEO_DECODER_DESC description = {kRelayProfile, kRelayWidth, kRelayHeight, DXGI_FORMAT_NV12};
  const D3D11_VIDEO_DECODER_CONFIG config = {kNoEncryption, kNoEncryption, kNoEncryption};
  MFT_RETURN_IF_FAILED(pVideoDevice->CreateVideoDecoder(&description, &config, &m_pVideoDecoder),
                       L"StartInitializationDX11() - CreateVideoDecoder failed with HRESULT(0x%X)");
  return S_OK;
}

// The video renderer is only there to lend its device.
HRESULT ZEVMFTMerits::CreateDecoderDXVA() {
  ComPtr<IBaseFilter> pRenderer;
  ComPtr<IMFGetService> pServices;
  ComPtr<IDirect3DDeviceManager9> pManager;
  MFT_RETURN_IF_FAILED(
      CoCreateInstance(CLSID_EnhancedVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pRenderer)),
      L"StartInitializationDXVA() - CoCreateInstance CLSID_EnhancedVideoRenderer failed with HRESULT(0x%X)");
  MFT_RETURN_IF_FAILED(pRenderer->QueryInterface(IID_PPV_ARGS(&pServices)),
                       L"StartInitializationDXVA() - QueryInterface IID_IMFGetService failed with HRESULT(0x%X)");
  MFT_RETURN_IF_FAILED(
      pServices->GetService(MR_VIDEO_ACCELERATION_SERVICE, IID_PPV_ARGS(&pManager)),
      L"StartInitializationDXVA() - GetService MR_VIDEO_ACCELERATION_SERVICE failed with HRESULT(0x%X)");

  D3DDeviceManager deviceManager;
  deviceManager.SetD3D9DeviceManager(pManager.Get());
  const D3DDeviceLocker locker(&deviceManager);
  ComPtr<IDirect3DDevice9> pDevice;
  HANDLE handle = nullptr;
  MFT_RETURN_IF_FAILED(locker.GetDX9(&pDevice, &handle),
                       L"StartInitializationDXVA() - D3DDeviceLocker GetDX9 failed with HRESULT(0x%X)");
  return CreateDecoderDXVA(pManager.Get(), handle);
}

HRESULT ZEVMFTMerits::CreateDecoderDXVA(IDirect3DDeviceManager9* pManager, HANDLE device) noexcept {
  ComPtr<IDirectXVideoDecoderService> pDecoders;
  ComPtr<IDirectXVideoAccelerationService> pSurfaces;
  MFT_RETURN_IF_FAILED(
      pManager->GetVideoService(device, IID_PPV_ARGS(&pDecoders)),
      L"StartInitializationDXVA() - GetVideoService IDirectXVideoDecoderService failed with HRESULT(0x%X)");
  MFT_RETURN_IF_FAILED(
      pManager->GetVideoService(device, IID_PPV_ARGS(&pSurfaces)),
      L"StartInitializationDXVA() - GetVideoService IDirectXVideoAccelerationService failed with HRESULT(0x%X)");

  std::array<IDirect3DSurface9*, kRenderTargetCount> targets = {};
  MFT_RETURN_IF_FAILED(
      pSurfaces->CreateSurface(kRelayWidth, kRelayHeight, kRenderTargetCount - 1, kFormatNV12, D3DPOOL_DEFAULT, 0,
                               DXVA2_VideoDecoderRenderTarget, targets.data(), nullptr),
      L"StartInitializationDXVA() - VideoAccelerationService CreateSurface failed with HRESULT(0x%X)");
  for (UINT i = 0; i < kRenderTargetCount; ++i) m_RenderTargets[i].Attach(targets[i]);

  // MinGW-w64 declares the configuration's last fields too wide, which does no harm as long as they are 0.
  const DXVA2_VideoDesc description = {.SampleWidth = kRelayWidth, .SampleHeight = kRelayHeight, .Format = kFormatNV12};
  DXVA2_ConfigPictureDecode config = {.guidConfigBitstreamEncryption = kNoEncryption,
                                      .guidConfigMBcontrolEncryption = kNoEncryption,
                                      .guidConfigResidDiffEncryption = kNoEncryption,
                                      .ConfigMBcontrolRasterOrder = 1,
                                      .ConfigResidDiffAccelerator = 1};
  MFT_RETURN_IF_FAILED(pDecoders->CreateVideoDecoder(kRelayProfile, &description, &config, targets.data(),
                                                     kRenderTargetCount, &m_pDXVADecoder),
                       L"StartInitializationDXVA() - VideoDecoderService CreateVideoDecoder failed with HRESULT(0x%X)");
  return S_OK;
}

}  // namespace zev
