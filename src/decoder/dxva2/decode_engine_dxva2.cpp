/*
 * Drives a DXVA2 decoder on a Direct3D 9 device, and answers whether a device supports a codec.
 * CreateDecoderAndPool loads dxva2.dll, makes the two services, the pool of render targets and
 * then the decoder, which is bound to that pool. A picture passes through BeginFrame,
 * LoadCompressedBufferFromMemory for its buffers, DecodeFrame and EndDecodeFrame. RecreateDecoder
 * replaces the decoder, and the pool if asked, but keeps the services. The capability class at the
 * end has a decoder service of its own and shares no state with the engine.
 */
#include "decoder/dxva2/decode_engine_dxva2.h"

#include <algorithm>

#include "base/check.h"
#include "base/math.h"

namespace zev {
namespace {

static_assert(sizeof(DXVA2_VideoDesc) == 40);
// The sizes of structures with pointers are those of a 32-bit build; with 8-byte pointers the
// first half of each condition makes it pass.
static_assert(sizeof(void*) != 4 || sizeof(DXVA2_DecodeBufferDesc) == 44);
static_assert(sizeof(void*) != 4 || sizeof(DXVA2_DecodeExtensionData) == 20);
static_assert(sizeof(void*) != 4 || sizeof(DXVA2_DecodeExecuteParams) == 12);

// The driver writes it as raw bytes, so the layout must have no padding: 2 + 4 + 1 + 3 = 10.
struct Mpeg4StatusReport {
  uint16_t pictureOrderCount;
  uint8_t unused[4];
  uint8_t error;
  uint8_t unusedTail[3];
};
static_assert(sizeof(Mpeg4StatusReport) == 10);

// The configuration array comes from the COM task allocator, so delete must not free it.
struct TaskMemoryFreer {
  void operator()(void* pMemory) const { CoTaskMemFree(pMemory); }
};

D3DFORMAT NativeFormatOf(ZEV_SURFACE_FORMAT format) {
  return format == ZEV_SURFACE_YUY2 ? D3DFMT_YUY2 : static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));
}

DXVA2_VideoDesc DescribeVideo(ZEVSize size, ZEV_SURFACE_FORMAT format) {
  return {.SampleWidth = static_cast<UINT>(size.width),
          .SampleHeight = static_cast<UINT>(size.height),
          .Format = NativeFormatOf(format)};
}

}  // namespace

ZEV_RESULT ZEVDecodeEngineImplDXVA2::CreateDecoderAndPool() {
  if (const ZEV_RESULT result = CreateServices(); result != ZEV_OK) return result;
  m_pProfile = FindProfileDXVA2(m_setup.codecId);
  ZEV_CHECK(m_pProfile != nullptr, ZEV_DECODER_NOT_PRESENT,
            L"Init() - ERROR: Unknown acceleration mode for InitializeDecoder");
  if (const ZEV_RESULT result = CheckOutputFormat(); result != ZEV_OK) return result;

  const DXVA2_VideoDesc description = DescribeVideo(m_setup.allocatedSize, m_setup.format);
  if (m_setup.codecId == ZEV_CODEC_H264 || m_setup.codecId == ZEV_CODEC_H265) {
    m_decoderSpecificH264 = OffersDecoderSpecificConfig(description);
  }
  const ZEV_RESULT result = CreateRenderTargets();
  return result == ZEV_OK ? CreateDecoder(L"InitDecoder", description) : result;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::RecreateDecoder(bool growPool) {
  // The decoder goes before its targets are replaced, since it is bound to the old ones. Without
  // growPool the new decoder gets the same targets.
  m_pVideoDecoder = nullptr;
  if (const ZEV_RESULT result = growPool ? CreateRenderTargets() : ZEV_OK; result != ZEV_OK) return result;
  // Here the driver is told NV12, also for YUY2 targets.
  const ZEVSize size = {m_setup.size.width, AlignUp(m_setup.size.height, kHeightAlignment)};
  return CreateDecoder(L"ReinitDecoder", DescribeVideo(size, ZEV_SURFACE_NV12));
}

void ZEVDecodeEngineImplDXVA2::ReleaseDriverObjects() {
  m_pVideoDecoder = nullptr;
  m_renderTargets.clear();
  m_pDecoderService = nullptr;
  m_pAccelerationService = nullptr;
  m_pDevice = nullptr;
  // Last, because the code of the decoder and the services released above lives in this library.
  m_hDXVA2Lib = {};
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::CreateServices() {
  m_pDevice = m_pContext->GetDX9(ZEV_DX9);
  ZEV_CHECK(m_pDevice != nullptr, ZEV_NOT_INITIALIZED, L"InitDecoder() - GetDX9 Failed");
  m_hDXVA2Lib = Library(L"dxva2.dll");
  ZEV_CHECK(m_hDXVA2Lib, ZEV_DIRECTX_FAILED, L"InitDecoder() - LoadLibrary (dxva2.dll) failed");
  const auto createService = m_hDXVA2Lib.GetProc<decltype(DXVA2CreateVideoService)>("DXVA2CreateVideoService");
  ZEV_CHECK(createService != nullptr, ZEV_DECODER_NOT_PRESENT,
            L"Init() - GetProcAddress(DXVA2CreateVideoService) failed");
  // This service creates the surfaces; the decoder service below lists configurations and creates
  // decoders.
  ZEV_CHECK_HRESULT(createService(m_pDevice.Get(), IID_PPV_ARGS(m_pAccelerationService.ReleaseAndGetAddressOf())),
                    ZEV_DECODER_NOT_PRESENT, L"InitDecoder() - Failed to create DXVA2 Video Acceleration Service");
  ZEV_CHECK_HRESULT(createService(m_pDevice.Get(), IID_PPV_ARGS(m_pDecoderService.ReleaseAndGetAddressOf())),
                    ZEV_DECODER_NOT_PRESENT, L"InitDecoder() - Failed to create DXVA2 Video Decoder Service");
  return ZEV_OK;
}

bool ZEVDecodeEngineImplDXVA2::OffersDecoderSpecificConfig(const DXVA2_VideoDesc& description) const {
  UINT count = 0;
  DXVA2_ConfigPictureDecode* pConfigs = nullptr;
  // A failure here counts as a no, not as an error of the initialization.
  if (FAILED(m_pDecoderService->GetDecoderConfigurations(m_pProfile->guid, &description, nullptr, &count, &pConfigs))) {
    return false;
  }
  const std::unique_ptr<void, TaskMemoryFreer> owner(pConfigs);
  const std::span configs(reinterpret_cast<const DecoderConfig*>(pConfigs), pConfigs != nullptr ? count : 0);
  return std::ranges::count(configs, 1, &DecoderConfig::ConfigDecoderSpecific) > 0;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::CreateRenderTargets() {
  std::vector<IDirect3DSurface9*> targets(m_setup.poolSize);
  // Lets go of the old pool before the new one is created, so that the two need not be in memory
  // together.
  m_renderTargets.assign(targets.size(), nullptr);
  // CreateSurface makes one surface more than the back buffer count it is given, hence poolSize -
  // 1: for a pool of 8 it is told 7 and fills 8 pointers.
  ZEV_CHECK_HRESULT(
      m_pAccelerationService->CreateSurface(m_setup.allocatedSize.width, m_setup.allocatedSize.height,
                                            m_setup.poolSize - 1, NativeFormatOf(m_setup.format), D3DPOOL_DEFAULT, 0,
                                            DXVA2_VideoDecoderRenderTarget, targets.data(), nullptr),
      ZEV_DECODER_SURFACE_ALLOCATION_FAILED, L"InitDecoder() - ERROR: Could not create %d render targets",
      m_setup.poolSize);
  // Attach takes over the reference that CreateSurface returned; an assignment would add another
  // and leak the surface.
  for (size_t i = 0; i < targets.size(); ++i) m_renderTargets[i].Attach(targets[i]);
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::CreateDecoder(const wchar_t* pOperation, const DXVA2_VideoDesc& description) {
  std::vector<IDirect3DSurface9*> targets;
  // The position in this array is the index by which picture parameters name a surface, so the
  // order must be that of m_renderTargets.
  for (const ComPtr<IDirect3DSurface9>& pTarget : m_renderTargets) targets.push_back(pTarget.Get());
  const auto create = [&](const GUID& profile) {
    DecoderConfig config = m_pProfile->config;
    return m_pDecoderService->CreateVideoDecoder(
        profile, &description, reinterpret_cast<DXVA2_ConfigPictureDecode*>(&config), targets.data(),
        static_cast<UINT>(targets.size()), m_pVideoDecoder.ReleaseAndGetAddressOf());
  };

  const wchar_t* pName = m_pProfile->name;
  HRESULT hr = create(m_pProfile->guid);
  // Only the GUID changes for the second try; the configuration still comes from m_pProfile, which
  // stays as it is, so RecreateDecoder begins with the MVC profile again.
  if (FAILED(hr) && m_setup.codecId == ZEV_CODEC_H264VLDMVC) {
    m_mvcFallback = true;
    pName = L"KOB H264 Unencrypted Config Profile- fallback for MVCZEVD";
    hr = create(FindProfileDXVA2(ZEV_CODEC_H264)->guid);
  }
  ZEV_CHECK_HRESULT(hr, ZEV_CODEC_NOT_SUPPORTED, L"%s() - Could not create video decoder; profile: %s", pOperation,
                    pName);
  ZEV_TRACE(ZEV_TRACE_INFO, L"%s() OK! Video DVXA2 HW DECODER (%dx%d) for input stream; profile: %s", pOperation,
            m_setup.size.width, m_setup.size.height, pName);
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::CreateTargetSurface(size_t index, ZEVSurface** ppSurface) {
  return WrapTarget(m_renderTargets[index].Get(), ppSurface);
}

bool ZEVDecodeEngineImplDXVA2::LoadCompressedBufferFromMemory(ByteSpan bytes, dxva::BufferType type) {
  UINT bufferSize = 0;
  void* pBuffer = nullptr;
  if (FAILED(m_pVideoDecoder->GetBuffer(static_cast<UINT>(type), &pBuffer, &bufferSize))) return false;
  const bool fits = CopyToDriverBuffer(bytes, pBuffer, bufferSize);
  // The buffer is given back even if the bytes did not fit, since a successful GetBuffer needs its
  // ReleaseBuffer; hence the call stands before `fits`.
  return m_pVideoDecoder->ReleaseBuffer(static_cast<UINT>(type)) == S_OK && fits;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::BeginFrame(void* pNativeTarget) {
  const HRESULT hr = CallUntilIdle(L"BeginFrame", [&] {
    return m_pVideoDecoder->BeginFrame(static_cast<IDirect3DSurface9*>(pNativeTarget), nullptr);
  });
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"BeginDecodeFrame() - BeginFrame() - failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::DecodeFrame() {
  constexpr int kMaxCalls = 100;
  constexpr uint32_t kPauseMs = 5;
  std::array<DXVA2_DecodeBufferDesc, dxva::BufferSet::kMaxBuffers> descriptors = {};
  const DXVA2_DecodeExecuteParams parameters = {Describe(descriptors, &DXVA2_DecodeBufferDesc::CompressedBufferType),
                                                descriptors.data(), nullptr};
  // The driver runs out of memory while its queue is full, and gets it back as the pictures there finish.
  HRESULT hr = m_pVideoDecoder->Execute(&parameters);
  // At most 100 calls with 99 pauses between them, so about half a second (99 x 5 = 495 ms) before
  // the picture fails. Another error ends the loop at once.
  for (int calls = 1; hr == E_OUTOFMEMORY && calls < kMaxCalls; ++calls) {
    Pause(kPauseMs);
    hr = m_pVideoDecoder->Execute(&parameters);
  }
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"DecodeFrame() - DecodeFrame() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::EndDecodeFrame() {
  const HRESULT hr = m_pVideoDecoder->EndFrame(nullptr);
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"EndDecodeFrame() - EndDecodeFrame() failed");
  if (hr == S_OK) ++m_decodedCount;
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::ClearSurface(size_t index) {
  D3DLOCKED_RECT locked = {};
  if (index >= m_renderTargets.size() || FAILED(m_renderTargets[index]->LockRect(&locked, nullptr, 0))) return ZEV_FAIL;
  // The chroma rows of NV12 follow all allocated luma rows, not only those of the picture.
  const size_t lumaRows = m_setup.allocatedSize.height;
  // A row takes Pitch bytes, which can exceed the width. 1920 x 1088 in NV12 has 1088 luma and 544
  // chroma rows; with a pitch of 2048 that makes 1632 x 2048 = 3342336 bytes. YUY2 has its chroma
  // within the luma rows.
  const size_t rows = m_setup.format == ZEV_SURFACE_NV12 ? lumaRows * 3 / 2 : lumaRows;
  std::fill_n(static_cast<uint8_t*>(locked.pBits), rows * locked.Pitch, 0);
  m_renderTargets[index]->UnlockRect();
  return ZEV_OK;
}

void ZEVDecodeEngineImplDXVA2::Flush() {
  ZEVDecodeEngine::Flush();
  RestartKeys();
}

ZEV_RESULT ZEVDecodeEngineImplDXVA2::CopyRegion(void* pNativeSource, const ZEVRect& region, ZEVSurface** ppCopy) {
  ZEV_CHECK_RESULT(m_pContext->AllocSurface(ZEV_MEMORY_DX9, m_setup.format, region.Width(), region.Height(), ppCopy),
                   L"GetSurfaceToRender() - AllocPictureBuffer() failed");
  // The decoder's render targets are copied by StretchRect only into other render targets, which the copy need not
  // be: the surface finds the way that the driver allows.
  ZEVSurfacePtr pTarget;
  ZEV_CHECK_RESULT(WrapTarget(pNativeSource, pTarget.Receive()));
  const ZEVSurfaceExPtr pTargetEx(pTarget);
  // The copy has just the size of the region, so the region's top left corner goes to 0, 0.
  ZEV_CHECK_RESULT(
      pTargetEx->CopySurfaceRegion(*ppCopy, 0, 0, region.left, region.top, region.Width(), region.Height()),
      L"GetSurfaceToRender() - CopySurfaceRegion() failed");
  return ZEV_OK;
}

void ZEVDecodeEngineImplDXVA2::QueryStatus(std::span<uint8_t> report) {
  DXVA2_DecodeExtensionData extension = {.Function = kStatusFunction,
                                         .pPrivateOutputData = report.data(),
                                         .PrivateOutputDataSize = static_cast<UINT>(report.size())};
  const DXVA2_DecodeExecuteParams parameters = {.pExtensionData = &extension};
  // The result is not looked at: when the driver writes nothing, the report keeps what the caller
  // put there, which for ReadStatus is zeros.
  m_pVideoDecoder->Execute(&parameters);
}

ZEVDecodeEngine::DecoderStatus ZEVDecodeEngineImplDXVA2::ReadStatus() {
  // MPEG-4 is read here with a report layout of its own; the base class handles the other codecs.
  if (m_setup.codecId != ZEV_CODEC_MPEG4) return ZEVDecodeEngine::ReadStatus();
  Mpeg4StatusReport report = {};
  QueryStatus({reinterpret_cast<uint8_t*>(&report), sizeof(report)});
  return {report.pictureOrderCount, report.error};
}

ZEVDecodeEngineCapsDXVA2::ZEVDecodeEngineCapsDXVA2(IDirect3DDevice9* pDevice) {
  // A constructor returns no result, so a failure shows only as a null service, which QuerySupport
  // answers with ZEV_NOT_INITIALIZED.
  DXVA2CreateVideoService(pDevice, IID_PPV_ARGS(m_pDecoderService.GetAddressOf()));
}

ZEV_RESULT ZEVDecodeEngineCapsDXVA2::QuerySupport(ZEV_CODEC_ID codecId, ZEVSize size, ZEV_SURFACE_FORMAT format,
                                                  ZEV_ACCELERATION_TYPE& support) {
  constexpr std::array kCodecs = {ZEV_CODEC_MPEG2, ZEV_CODEC_MPEG4,      ZEV_CODEC_WMV3, ZEV_CODEC_VC1,
                                  ZEV_CODEC_H264,  ZEV_CODEC_H264VLDMVC, ZEV_CODEC_MJPEG};
  if (m_pDecoderService == nullptr) return ZEV_NOT_INITIALIZED;
  UINT count = 0;
  if (format == ZEV_SURFACE_NV12 || format == ZEV_SURFACE_YUY2) {
    // Turns away codecs outside the list before the result of FindProfileDXVA2 is dereferenced.
    if (std::ranges::find(kCodecs, codecId) == kCodecs.end()) return ZEV_FAIL;
    DXVA2_VideoDesc description = DescribeVideo(size, format);
    description.SampleFormat.SampleFormat = DXVA2_SampleProgressiveFrame;
    description.SampleFormat.NominalRange = DXVA2_NominalRange_0_255;
    const GUID& profile = FindProfileDXVA2(codecId)->guid;
    // Only the number is wanted, so no array is asked for and nothing has to be freed.
    if (m_pDecoderService->GetDecoderConfigurations(profile, &description, nullptr, &count, nullptr) != S_OK) {
      return ZEV_FAIL;
    }
  }
  // A format other than NV12 and YUY2 leaves count at 0, so it is reported as not supported with
  // ZEV_OK; the ZEV_FAIL paths leave `support` untouched.
  support = count > 0 ? ZEV_ACCEL_HARDWARE : ZEV_ACCEL_NOT_SUPPORTED;
  return ZEV_OK;
}

}  // namespace zev
