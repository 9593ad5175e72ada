/*
 * Presents the MJPEG engine as an asynchronous Media Foundation transform. The input type is set
 * first, since the output types on offer are built from its area; a proposed output type is then
 * compared with those offers. Changes of type or device do not touch the engine here but ask the
 * base class for a soft or a hard reset. ProbeHardware stands apart: it uses an engine and a
 * device of its own, so it needs no types at all.
 */
#include "mft/mjpeg/mjpeg_mft.h"

#include <versionhelpers.h>

#include "base/math.h"
#include "mft/com_check.h"
#include "mft/mjpeg/mjpeg_engine.h"

namespace zev {
namespace {

constexpr UINT32 kMaxFrameSide = 4096;
constexpr int32_t kOutputHeightAlignment = 32;  // as the decoder allocates its surfaces
constexpr DWORD kOutputAlignment = 16;
constexpr uint32_t kPollingIntervalMs = 7;

}  // namespace

MJpegMft::MJpegMft(const ZEVMFTDescriptor* pDescriptor)
    : ZEVDecoderAsyncMFT(pDescriptor, {1, 1, 1, 1}, /*allowTypeChangeWhileProcessing=*/false) {}

bool MJpegMft::ProbeHardware() {
  // The engine and the device manager are locals, so the probe leaves nothing behind in this
  // transform.
  const ComPtr<MJpegEngine> pEngine = MakeComObject<MJpegEngine>(m_pDescriptor, m_InstanceId);
  D3DDeviceManager devices;
  // Direct3D 11 is tried on Windows 8 and later, Direct3D 9 on older systems. Only one of them is
  // tried, with no fallback to the other.
  if (IsWindows8OrGreater()) {
    ComPtr<ID3D11Device> pDevice;
    devices.CreateOwnDX11Device();
    devices.GetDX11(&pDevice);
    return pEngine->QueryDecoderSupport(pDevice.Get());
  }
  ComPtr<IDirect3DDevice9> pDevice;
  devices.CreateOwnDX9Device();
  devices.GetDX9(&pDevice);
  return pEngine->QueryDecoderSupport(pDevice.Get());
}

HRESULT MJpegMft::OnGetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* pInfo) {
  // The flags are added to those already in the structure, so what the caller has set there
  // survives.
  pInfo->dwFlags |= MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                    MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;
  if (m_pOutputType != nullptr) pInfo->cbAlignment = kOutputAlignment;
  return S_OK;
}

// The base class has checked the index, and names the type.
HRESULT MJpegMft::OnGetInputAvailableType(DWORD streamId, DWORD*, IMFMediaType*) {
  return streamId == 0 ? S_OK : E_INVALIDARG;
}

HRESULT MJpegMft::OnGetOutputAvailableType(DWORD streamId, DWORD* pIndex, IMFMediaType* pType) {
  // The offers are derived from the input area, so there is nothing to describe before an input
  // type is set.
  MFT_REFUSE_IF(m_pInputType == nullptr, MF_E_TRANSFORM_TYPE_NOT_SET,
                L"MJpegMft::OnGetOutputAvailableType(%d, %d, 0x%X): MF_E_TRANSFORM_TYPE_NOT_SET", streamId, *pIndex,
                pType);
  MFT_REFUSE_IF(streamId != 0, E_INVALIDARG, L"MJpegMft::OnGetOutputAvailableType(%d, %d, 0x%X): Invalid StreamID",
                streamId, *pIndex, pType);

  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE));
  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE));
  MFT_RETURN_IF_FAILED(SetVisibleArea(pType));
  // The height is that of the allocated surface, rounded up to a multiple of 32: 1080 becomes
  // 1088. SetVisibleArea has already put the visible area in the type, so that the extra rows can
  // be told from the picture.
  return DescribeOutputFrames(pType, m_InputArea.width, AlignUp(m_InputArea.height, kOutputHeightAlignment));
}

HRESULT MJpegMft::OnCheckInputType(IMFMediaType* pType) {
  MFT_RETURN_IF_FAILED(ZEVDecoderAsyncMFT::OnCheckInputType(pType));
  UINT32 width = 0;
  UINT32 height = 0;
  UINT64 frameRate = 0;
  // Both the frame size and the frame rate must be present, though the rate's value is not
  // examined. A side of 4096 is still accepted, 4097 is not.
  const bool acceptable = SUCCEEDED(MFGetAttributeSize(pType, MF_MT_FRAME_SIZE, &width, &height)) &&
                          SUCCEEDED(pType->GetUINT64(MF_MT_FRAME_RATE, &frameRate)) && width <= kMaxFrameSide &&
                          height <= kMaxFrameSide;
  return acceptable ? S_OK : MF_E_INVALIDMEDIATYPE;
}

// The type must say all that one of the offers says, and may say more.
HRESULT MJpegMft::OnCheckOutputType(IMFMediaType* pType) {
  MFT_RETURN_IF_FAILED(ZEVDecoderAsyncMFT::OnCheckOutputType(pType));
  if (m_pInputType == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;

  ComPtr<IMFMediaType> pOffer;
  // The loop ends at the first index for which no type is offered, so the number of output types
  // is not repeated here.
  for (DWORD index = 0; SUCCEEDED(GetOutputAvailableType(0, index, &pOffer)); ++index) {
    BOOL matches = FALSE;
    if (SUCCEEDED(pOffer->Compare(pType, MF_ATTRIBUTES_MATCH_OUR_ITEMS, &matches)) && matches) return S_OK;
  }
  return MF_E_INVALIDTYPE;
}

HRESULT MJpegMft::OnSetInputType(IMFMediaType* pType) noexcept {
  // The reset is requested before the base class handles the type, and also when the type turns
  // out to be refused.
  RequestReset(ResetKind::Soft);
  return ZEVDecoderAsyncMFT::OnSetInputType(pType);
}

HRESULT MJpegMft::OnSetOutputType(IMFMediaType* pType) noexcept {
  RequestReset(ResetKind::Soft);
  return ZEVDecoderAsyncMFT::OnSetOutputType(pType);
}

HRESULT MJpegMft::OnEngineCreate(IZEVEngine** ppEngine) noexcept try {
  // Detach hands the one reference to the caller, who must release it.
  if (ppEngine == nullptr) return E_POINTER;
  *ppEngine = MakeComObject<MJpegEngine>(m_pDescriptor, m_InstanceId).Detach();
  return S_OK;
} catch (...) {
  return HResultFromException();
}

HRESULT MJpegMft::OnDeviceChange() noexcept {
  // A new device calls for the hard reset, where a new type asks only for the soft one.
  RequestReset(ResetKind::Hard);
  return S_OK;
}

// Those of the decoder's surfaces: Direct3D has no NV12 or YUY2 surface of an odd width.
ZEVSize MJpegMft::GetOutputFrameSize() const noexcept {
  // An area of 1365 by 1080 gives 1366 by 1088. The height must be rounded as in
  // OnGetOutputAvailableType, or the frames would not fit the type on offer.
  return {AlignUp(m_InputArea.width, 2), AlignUp(m_InputArea.height, kOutputHeightAlignment)};
}

uint32_t MJpegMft::GetPollingInterval() noexcept { return kPollingIntervalMs; }

}  // namespace zev
