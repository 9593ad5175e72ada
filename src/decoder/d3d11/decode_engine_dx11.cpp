#include "decoder/d3d11/decode_engine_dx11.h"

#include <algorithm>
#include <memory>

#include "base/check.h"
#include "base/math.h"

namespace zev {
namespace {

static_assert(sizeof(D3D11_VIDEO_DECODER_DESC) == 28);
static_assert(sizeof(D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC) == 24);
static_assert(sizeof(void*) != 4 || sizeof(D3D11_VIDEO_DECODER_BUFFER_DESC) == 64);
static_assert(sizeof(void*) != 4 || sizeof(D3D11_VIDEO_DECODER_EXTENSION) == 28);

class [[nodiscard]] DeviceLock {
 public:
  explicit DeviceLock(ZEVContext* pContext) : m_pLocked(pContext->LockDX11() == ZEV_OK ? pContext : nullptr) {}
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock() {
    if (m_pLocked != nullptr) m_pLocked->UnlockDX11();
  }

 private:
  ZEVContext* m_pLocked;
};

DXGI_FORMAT NativeFormatOf(ZEV_SURFACE_FORMAT format) {
  return format == ZEV_SURFACE_YUY2 ? DXGI_FORMAT_YUY2 : DXGI_FORMAT_NV12;
}

}  // namespace

ZEV_RESULT ZEVDecodeEngineImplDX11::CreateDecoderAndPool() {
  m_pDevice = m_pContext->GetDX11(ZEV_DX11_0);
  ZEV_CHECK(m_pDevice != nullptr, ZEV_NOT_INITIALIZED, L"ZEVDecodeEngineImplDX11::InitDecoder() - GetDX11 Failed");
  m_pVideoDevice = ZEVCOMInterfacePtr_T<ID3D11VideoDevice>(m_pDevice);
  ZEV_CHECK(m_pVideoDevice != nullptr, ZEV_FAIL, L"InitDecoder() cannot query for ID3D11VideoDevice");
  ZEV_CHECK_RESULT(CreateDecoder(false), L"ZEVDecodeEngineImplDX11::InitDecoder() - CreateDecoder() Failed");

  m_pDevice->GetImmediateContext(m_pImmediateContext.ReleaseAndGetAddressOf());
  m_pVideoContext = ZEVCOMInterfacePtr_T<ID3D11VideoContext>(m_pImmediateContext);
  ZEV_CHECK(m_pVideoContext != nullptr, ZEV_FAIL, L"InitDecoder() cannot query for ID3D11VideoContext");

  const ZEV_RESULT result = CheckOutputFormat();
  return result == ZEV_OK ? CreatePool() : result;
}

ZEV_RESULT ZEVDecodeEngineImplDX11::RecreateDecoder(bool growPool) {
  m_pOutputView = nullptr;
  m_views.assign(m_textures.size(), nullptr);  // the new decoder may have another profile
  m_pVideoDecoder = nullptr;
  ZEV_CHECK_RESULT(CreateDecoder(true), L"ZEVDecodeEngineImplDX11::ReinitDecoder() - CreateDecoder() Failed");
  return growPool ? CreatePool() : ZEV_OK;
}

void ZEVDecodeEngineImplDX11::ReleaseDriverObjects() {
  m_pOutputView = nullptr;
  m_views.clear();
  m_textures.clear();
  m_pVideoDecoder = nullptr;
  m_pVideoContext = nullptr;
  m_pVideoDevice = nullptr;
  m_pImmediateContext = nullptr;
  m_pDevice = nullptr;
}

// Stereo H.264 and MPEG-4 Part 2 each have a published profile and the maker's, and fall from one to the next.
ZEV_RESULT ZEVDecodeEngineImplDX11::CreateDecoder(bool reinit) {
  const bool stereo = m_setup.codecId == ZEV_CODEC_H264VLDMVC;
  const wchar_t* pNameSuffix = L"";
  DecoderProfile profile = kMakersMvcProfile;
  if (!stereo || m_mvcType != ZEV_MVC_QOR) {
    ZEV_CHECK_RESULT(FindDecoder(m_setup.codecId, profile), L"InitDecoder() FindDecoder() failed");
  }
  HRESULT hr = CreateVideoDecoder(profile);

  if (FAILED(hr) && stereo && m_mvcType == ZEV_MVC_AUTO) {
    profile = kMakersMvcProfile;
    hr = CreateVideoDecoder(profile);
  }
  if (FAILED(hr) && stereo) {
    if (m_mvcType == ZEV_MVC_MICROSOFT) {
      ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"InitDecoder() CreateVideoDecoder MMS MVC failed");
    }
    m_mvcFallback = true;
    pNameSuffix = L" - fallback for MVCZEVD";
    FindDecoder(ZEV_CODEC_H264, profile);
    hr = CreateVideoDecoder(profile);
  }
  if (FAILED(hr) && m_setup.codecId == ZEV_CODEC_MPEG4) {
    m_mpeg4Type = ZEV_MPEG4_QOR;
    FindDecoder(ZEV_CODEC_MPEG4, profile);
    hr = CreateVideoDecoder(profile);
  }
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"InitDecoder() CreateVideoDecoder failed; profile:%s%s", profile.name, pNameSuffix);

  m_publishedProfile = m_profile == kStereoH264Profile.guid || m_profile == kAdvancedSimpleMpeg4Profile.guid;
  ZEV_TRACE(ZEV_TRACE_INFO,
            L"CreateDecoder() %s OK! Video HW VIDEO DECODER DX11.1 (%dx%d) for input stream; profile:%s%s",
            reinit ? L"Reinit" : L"Init", m_setup.size.width, m_setup.size.height, profile.name, pNameSuffix);
  return ZEV_OK;
}

// The driver's last configuration replaces our own; for H.264 one with which it keeps the references is preferred.
ZEV_RESULT ZEVDecodeEngineImplDX11::FindDecoder(ZEV_CODEC_ID codecId, DecoderProfile& profile) {
  const bool advancedSimple = codecId == ZEV_CODEC_MPEG4 && m_mpeg4Type == ZEV_MPEG4_MICROSOFT;
  const DecoderProfile* pProfile = advancedSimple ? &kAdvancedSimpleMpeg4Profile : FindProfileDX11(codecId);
  if (pProfile == nullptr) return ZEV_FAIL;
  profile = *pProfile;

  const D3D11_VIDEO_DECODER_DESC description = DescribeDecoder(profile.guid);
  UINT count = 0;
  if (FAILED(m_pVideoDevice->GetVideoDecoderConfigCount(&description, &count))) count = 0;
  m_decoderSpecificH264 = false;
  for (UINT index = 0; index < count && !m_decoderSpecificH264; ++index) {
    DecoderConfig config = {};
    if (FAILED(m_pVideoDevice->GetVideoDecoderConfig(&description, index, &config))) continue;
    profile.config = config;
    m_decoderSpecificH264 = codecId == ZEV_CODEC_H264 && config.ConfigDecoderSpecific == 1;
  }
  return ZEV_OK;
}

HRESULT ZEVDecodeEngineImplDX11::CreateVideoDecoder(const DecoderProfile& profile) {
  m_profile = profile.guid;
  const D3D11_VIDEO_DECODER_DESC description = DescribeDecoder(profile.guid);
  return m_pVideoDevice->CreateVideoDecoder(&description, &profile.config, m_pVideoDecoder.ReleaseAndGetAddressOf());
}

// The driver wants NV12 here, also for YUY2 targets.
D3D11_VIDEO_DECODER_DESC ZEVDecodeEngineImplDX11::DescribeDecoder(const GUID& profile) const {
  return {profile, static_cast<UINT>(m_setup.size.width),
          static_cast<UINT>(AlignUp(m_setup.size.height, kHeightAlignment)), DXGI_FORMAT_NV12};
}

ZEV_RESULT ZEVDecodeEngineImplDX11::CreatePool() {
  m_textures.assign(m_setup.poolSize, nullptr);
  m_views.assign(m_setup.poolSize, nullptr);
  if (m_pOutputDataCallback != nullptr) return ZEV_OK;
  for (ComPtr<ID3D11Texture2D>& pTexture : m_textures) {
    ZEV_CHECK_HRESULT(CreateTexture(pTexture), ZEV_FAIL, L"InitDecoder() CreateTexture2D() failed");
  }
  return ZEV_OK;
}

HRESULT ZEVDecodeEngineImplDX11::CreateTexture(ComPtr<ID3D11Texture2D>& pTexture) {
  const D3D11_TEXTURE2D_DESC description = {.Width = static_cast<UINT>(m_setup.allocatedSize.width),
                                            .Height = static_cast<UINT>(m_setup.allocatedSize.height),
                                            .MipLevels = 1,
                                            .ArraySize = 1,
                                            .Format = NativeFormatOf(m_setup.format),
                                            .SampleDesc = {.Count = 1},
                                            .Usage = D3D11_USAGE_DEFAULT,
                                            .BindFlags = D3D11_BIND_DECODER};
  return m_pDevice->CreateTexture2D(&description, nullptr, pTexture.ReleaseAndGetAddressOf());
}

ZEV_RESULT ZEVDecodeEngineImplDX11::CreateTargetSurface(size_t index, ZEVSurface** ppSurface) {
  if (m_pOutputDataCallback != nullptr) {
    ZEV_CHECK_RESULT(
        m_pOutputDataCallback->AllocSurface(ZEV_MEMORY_DX11, m_setup.format, m_setup.size.width, m_setup.size.height,
                                            m_setup.allocatedSize.width, m_setup.allocatedSize.height, ppSurface),
        L"BeginDecodeFrame() m_pOutputDataCallback->AllocSurface() failed");
    ZEV_CHECK(*ppSurface != nullptr && (*ppSurface)->GetMemoryType() == ZEV_MEMORY_DX11, ZEV_INVALID_DATA_TYPE,
              L"BeginDecodeFrame() m_pOutputDataCallback->AllocSurface() gave no Direct3D 11 surface");
    return ZEV_OK;
  }
  if (m_textures[index] == nullptr) {  // the caller took its allocator away after the pool was made
    ZEV_CHECK_HRESULT(CreateTexture(m_textures[index]), ZEV_FAIL, L"BeginDecodeFrame() CreateTexture2D() failed");
    m_views[index] = nullptr;
  }
  return WrapTarget(m_textures[index].Get(), ppSurface);
}

bool ZEVDecodeEngineImplDX11::LoadCompressedBufferFromMemory(ByteSpan bytes, dxva::BufferType type) {
  const DeviceLock lock(m_pContext);
  const auto nativeType = static_cast<D3D11_VIDEO_DECODER_BUFFER_TYPE>(type);
  UINT bufferSize = 0;
  void* pBuffer = nullptr;
  ZEV_CHECK_HRESULT(m_pVideoContext->GetDecoderBuffer(m_pVideoDecoder.Get(), nativeType, &bufferSize, &pBuffer), false,
                    L"LoadCompressedBufferFromMemory() GetDecoderBuffer() failed");
  const bool fits = CopyToDriverBuffer(bytes, pBuffer, bufferSize);
  const HRESULT released = m_pVideoContext->ReleaseDecoderBuffer(m_pVideoDecoder.Get(), nativeType);
  ZEV_CHECK(fits, false, L"LoadCompressedBufferFromMemory() GetDecoderBuffer() failed");
  ZEV_CHECK_HRESULT(released, false, L"LoadCompressedBufferFromMemory() ReleaseDecoderBuffer() failed");
  return true;
}

ZEV_RESULT ZEVDecodeEngineImplDX11::BeginFrame(void* pNativeTarget) {
  const DeviceLock lock(m_pContext);
  ZEV_CHECK_HRESULT(MakeOutputView(pNativeTarget), ZEV_FAIL, L"InitDecoder() CreateVideoDecoderOutputView failed");
  const HRESULT hr = CallUntilIdle(L"DecoderBeginFrame", [this] {
    return m_pVideoContext->DecoderBeginFrame(m_pVideoDecoder.Get(), m_pOutputView.Get(), 0, nullptr);
  });
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"BeginDecodeFrame() DecoderBeginFrame() failed");
  return ZEV_OK;
}

// A texture of the pool keeps its view; one of the caller's gets a view for this frame alone, as the caller may let the
// texture go at any time.
HRESULT ZEVDecodeEngineImplDX11::MakeOutputView(void* pNativeTarget) {
  auto* const pTexture = static_cast<ID3D11Texture2D*>(pNativeTarget);
  const auto pooled = std::ranges::find_if(m_textures, [pTexture](const auto& pOwn) { return pOwn.Get() == pTexture; });
  ComPtr<ID3D11VideoDecoderOutputView>* const pKept =
      pooled != m_textures.end() ? std::addressof(m_views[static_cast<size_t>(pooled - m_textures.begin())]) : nullptr;
  if (pKept != nullptr && *pKept != nullptr) {
    m_pOutputView = *pKept;
    return S_OK;
  }
  const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC description = {.DecodeProfile = m_profile,
                                                            .ViewDimension = D3D11_VDOV_DIMENSION_TEXTURE2D};
  const HRESULT hr =
      m_pVideoDevice->CreateVideoDecoderOutputView(pTexture, &description, m_pOutputView.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && pKept != nullptr) *pKept = m_pOutputView;
  return hr;
}

ZEV_RESULT ZEVDecodeEngineImplDX11::DecodeFrame() {
  std::array<D3D11_VIDEO_DECODER_BUFFER_DESC, dxva::BufferSet::kMaxBuffers> descriptors = {};
  const UINT count = Describe(descriptors, &D3D11_VIDEO_DECODER_BUFFER_DESC::BufferType);
  const DeviceLock lock(m_pContext);
  ZEV_CHECK_HRESULT(m_pVideoContext->SubmitDecoderBuffers(m_pVideoDecoder.Get(), count, descriptors.data()), ZEV_FAIL,
                    L"BeginDecodeFrame() SubmitDecoderBuffers() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDX11::EndDecodeFrame() {
  const DeviceLock lock(m_pContext);
  const HRESULT hr = m_pVideoContext->DecoderEndFrame(m_pVideoDecoder.Get());
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"EndDecodeFrame() DecoderEndFrame() failed");
  m_pOutputView = nullptr;
  if (hr == S_OK) ++m_decodedCount;
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDX11::CopyRegion(void* pNativeSource, const ZEVRect& region, ZEVSurface** ppCopy) {
  ZEV_CHECK_RESULT(m_pContext->AllocSurface(ZEV_MEMORY_DX11, m_setup.format, region.Width(), region.Height(), ppCopy),
                   L"GetSurfaceToRender() - ERROR: AllocPictureBuffer() failed");
  // Pixels that share their chroma are copied together or not at all.
  const D3D11_BOX box = {.left = static_cast<UINT>(region.left),
                         .top = static_cast<UINT>(region.top),
                         .right = static_cast<UINT>(AlignUp(region.right, 2)),
                         .bottom = static_cast<UINT>(AlignUp(region.bottom, 2)),
                         .back = 1};
  auto* pDestination = static_cast<ID3D11Texture2D*>((*ppCopy)->GetPlaneAt(0)->GetNative());
  const DeviceLock lock(m_pContext);
  m_pImmediateContext->CopySubresourceRegion(pDestination, 0, 0, 0, 0, static_cast<ID3D11Texture2D*>(pNativeSource), 0,
                                             &box);
  m_pImmediateContext->Flush();
  return ZEV_OK;
}

void ZEVDecodeEngineImplDX11::QueryStatus(std::span<uint8_t> report) {
  const D3D11_VIDEO_DECODER_EXTENSION extension = {.Function = kStatusFunction,
                                                   .pPrivateOutputData = report.data(),
                                                   .PrivateOutputDataSize = static_cast<UINT>(report.size())};
  const DeviceLock lock(m_pContext);
  m_pVideoContext->DecoderExtension(m_pVideoDecoder.Get(), &extension);
}

ZEV_RESULT ZEVDecodeEngineCapsDX11::QuerySupport(ZEV_CODEC_ID codecId, ZEVSize size, ZEV_SURFACE_FORMAT format,
                                                 ZEV_ACCELERATION_TYPE& support) {
  constexpr std::array kCodecs = {ZEV_CODEC_MPEG2, ZEV_CODEC_MPEG4,      ZEV_CODEC_VC1,
                                  ZEV_CODEC_H264,  ZEV_CODEC_H264VLDMVC, ZEV_CODEC_MJPEG};
  UINT count = 0;
  if (std::ranges::find(kCodecs, codecId) != kCodecs.end()) {
    if (format != ZEV_SURFACE_NV12 && format != ZEV_SURFACE_YUY2) return ZEV_INVALID_ARG;
    const ZEVCOMInterfacePtr_T<ID3D11VideoDevice> pVideoDevice(m_pDevice);
    const D3D11_VIDEO_DECODER_DESC description = {FindProfileDX11(codecId)->guid, static_cast<UINT>(size.width),
                                                  static_cast<UINT>(size.height), NativeFormatOf(format)};
    if (pVideoDevice == nullptr || pVideoDevice->GetVideoDecoderConfigCount(&description, &count) != S_OK) {
      return ZEV_FAIL;
    }
  }
  support = count > 0 ? ZEV_ACCEL_HARDWARE : ZEV_ACCEL_NOT_SUPPORTED;
  return ZEV_OK;
}

}  // namespace zev
