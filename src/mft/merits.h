// The proof of a transform's merit. Media Foundation runs the output-protection handshake on the transform, which
// relays it to the graphics driver through a small decoder that exists for nothing else. One call at a time, from any
// thread; nothing here touches the rest of the transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mft/com_object.h"
#include "mft/platform.h"

namespace zev {

// IUnknown is left to the transform that it is a part of.
class ZEVMFTMerits : public IOPMVideoOutput, public virtual GlobalRefCount {
 public:
  virtual ~ZEVMFTMerits() = default;

  // The caller frees the certificate with CoTaskMemFree. A failure hands out none.
  STDMETHODIMP StartInitialization(OPM_RANDOM_NUMBER* pRandom, BYTE** ppCertificate, ULONG* pLength) override;
  STDMETHODIMP FinishInitialization(const OPM_ENCRYPTED_INITIALIZATION_PARAMETERS* pParameters) override;

  // Ends the handshake.
  STDMETHODIMP GetInformation(const OPM_GET_INFO_PARAMETERS* pParameters, OPM_REQUESTED_INFORMATION* pAnswer) override;

  STDMETHODIMP COPPCompatibleGetInformation(const OPM_COPP_COMPATIBLE_GET_INFO_PARAMETERS*,
                                            OPM_REQUESTED_INFORMATION*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Configure(const OPM_CONFIGURE_PARAMETERS*, ULONG, const BYTE*) override { return E_NOTIMPL; }

 private:
  static constexpr UINT kRenderTargetCount = 8;

  enum class Phase : uint32_t {
    Begin = 0,
    CertificateLength = 1,
    Certificate = 2,
    FinishInitialization = 3,
    Request = 4,
    Answer = 7,
  };

  // The driver reads the phase, and reads and writes through the pointers.
  struct RelayBlock {
    uint32_t reserved;
    Phase phase;
    ULONG* pCertificateLength;
    OPM_RANDOM_NUMBER* pRandom;
    BYTE* pCertificate;
    const OPM_ENCRYPTED_INITIALIZATION_PARAMETERS* pInitialization;
    const OPM_GET_INFO_PARAMETERS* pRequest;
    OPM_REQUESTED_INFORMATION* pAnswer;
    uint32_t padding[5];
  };
  static_assert(sizeof(void*) != 4 || (offsetof(RelayBlock, pAnswer) == 28 && sizeof(RelayBlock) == 52));

  // What to trace when a step fails, with its HRESULT.
  struct FailureTexts {
    const wchar_t* dx11;
    const wchar_t* dxva;
  };

  HRESULT CreateDecoderDX11() noexcept;
  HRESULT CreateDecoderDXVA();
  HRESULT CreateDecoderDXVA(IDirect3DDeviceManager9* pManager, HANDLE device) noexcept;
  bool HasRelayDecoder() const noexcept { return m_pVideoDecoder != nullptr || m_pDXVADecoder != nullptr; }
  void ReleaseRelayDecoder() noexcept;
  HRESULT FetchCertificate(OPM_RANDOM_NUMBER* pRandom, BYTE** ppCertificate, ULONG* pLength) noexcept;
  HRESULT Relay(Phase phase, const FailureTexts& texts) noexcept;

  // At most one of the two decoders exists.
  bool m_bUseDXVA = false;  // the way that the latest handshake took
  ComPtr<ID3D11VideoContext> m_pVideoContext;
  ComPtr<ID3D11VideoDecoder> m_pVideoDecoder;
  std::array<ComPtr<IDirect3DSurface9>, kRenderTargetCount> m_RenderTargets;
  ComPtr<IDirectXVideoDecoder> m_pDXVADecoder;
  RelayBlock m_Block = {};
};

}  // namespace zev
