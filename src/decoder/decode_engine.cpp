#include "decoder/decode_engine.h"

#include <algorithm>
#include <cstring>

#include "base/check.h"
#include "base/math.h"
#include "base/property_storage_impl.h"
#include "decoder/dxva/h264_structures.h"

namespace zev {
namespace {

// Beyond every codec's limit, and small enough to be rounded up.
constexpr int32_t kMaxDimension = 1 << 16;

class ZEVFake : public virtual ZEVInterface {};
class PictureProperties final : public ZEVPropertyStorageImpl_T<ZEVInterfaceImpl<ZEVFake>> {};

struct H264StatusReport {
  int32_t pictureOrderCount;
  uint8_t unused[4];
  uint8_t error;
};
static_assert(sizeof(H264StatusReport) == 12);

}  // namespace

ZEVDecodeEngine::ZEVDecodeEngine(ZEVContextEx* pContext, const wchar_t* pTraceScope)
    : kTraceScope(pTraceScope), m_pContext(pContext) {}

ZEV_RESULT ZEVDecodeEngine::InitDecoder(const Setup& setup) {
  ReleaseDecoder();
  m_setup = setup;
  ZEV_CHECK(setup.poolSize > 0, ZEV_INVALID_ARG);
  // The references that a stream keeps must not take the surfaces that the pool was sized for.
  m_setup.poolSize += MaxReferenceSurfaces();
  ZEV_RESULT result = SetSize(setup.size);
  if (result == ZEV_OK) result = CreateDecoderAndPool();
  if (result != ZEV_OK) {
    ReleaseDecoder();
    return result;
  }
  m_pictures.emplace(m_setup.poolSize);
  StartStream();
  return ZEV_OK;
}

// How many surfaces may hold references at once: those that the builder names (AnchorPair, H264ReferenceList), and
// for stereo H.264 those that the driver keeps for both views, whose DPB size counts both. The pool is made before the
// driver says whether it decodes the second view.
int32_t ZEVDecodeEngine::MaxReferenceSurfaces() const {
  constexpr int32_t kAnchors = 2;
  if (m_inputMode != dxva::InputMode::ParsedRecords) return 0;
  switch (m_setup.codecId) {
    case ZEV_CODEC_MPEG1:
    case ZEV_CODEC_MPEG2:
    case ZEV_CODEC_MPEG4:  // those of the published profile; the maker's driver keeps its own
    case ZEV_CODEC_WMV3:
    case ZEV_CODEC_VC1: return kAnchors;
    case ZEV_CODEC_H264: return std::min<int32_t>(DPBSize(), dxva::kMaxH264References);
    case ZEV_CODEC_H264VLDMVC: return std::min<int32_t>(DPBSize(), dxva::kViewCount * dxva::kMaxH264References);
    default: return 0;
  }
}

ZEV_RESULT ZEVDecodeEngine::ReinitDecoder(ZEVSize size) try {
  ZEV_CHECK(IsInitialized(), ZEV_NOT_INITIALIZED, L"ReinitDecoder() - Decoder must be Initialized");
  const ZEVSize allocatedBefore = m_setup.allocatedSize;
  ZEV_RESULT result = SetSize(size);
  if (result == ZEV_OK) result = RecreateDecoder(m_setup.allocatedSize != allocatedBefore);
  if (result != ZEV_OK) {
    ReleaseDecoder();
    return result;
  }
  // The pictures of the old size are still to leave. Their surfaces keep the old targets alive.
  m_pictures->EndSequence();
  StartStream();
  return ZEV_OK;
} catch (...) {
  ReleaseDecoder();
  return ZEVResultFromException();
}

void ZEVDecodeEngine::ReleaseDecoder() {
  m_builder.reset();
  m_pictures.reset();
  m_pStandIn = nullptr;
  m_standInIndex = -1;
  ReleaseDriverObjects();
}

ZEV_RESULT ZEVDecodeEngine::SetSize(ZEVSize size) {
  ZEV_CHECK(size.width > 0 && size.height > 0, ZEV_INVALID_RESOLUTION);
  m_setup.size = size;
  return Reserve(size);
}

// Raises the size of the decode targets that are made from now on.
ZEV_RESULT ZEVDecodeEngine::Reserve(ZEVSize size) {
  const int32_t width = std::max(size.width, m_setup.allocatedSize.width);
  const int32_t height = std::max(size.height, m_setup.allocatedSize.height);
  ZEV_CHECK(width <= kMaxDimension && height <= kMaxDimension, ZEV_INVALID_RESOLUTION,
            L"There are no surfaces of %dx%d", width, height);
  // Direct3D has no NV12 or YUY2 surface of an odd width.
  m_setup.allocatedSize = {AlignUp(width, 2), AlignUp(height, kHeightAlignment)};
  return ZEV_OK;
}

void ZEVDecodeEngine::StartStream() {
  RestartKeys();
  m_builder = dxva::CreateBuilder({.codecId = m_setup.codecId,
                                   .inputMode = m_inputMode,
                                   .size = m_setup.size,
                                   .allocatedSize = m_setup.allocatedSize,
                                   .publishedProfile = m_publishedProfile,
                                   .decoderSpecificH264 = m_decoderSpecificH264,
                                   .engineScope = kTraceScope});
  HoldReferences();
}

// After every change of the builder's references.
void ZEVDecodeEngine::HoldReferences() {
  const std::vector<int32_t> held = m_builder ? m_builder->HeldSurfaces() : std::vector<int32_t>();
  if (m_pictures) m_pictures->HoldForReference(held);
  if (std::ranges::find(held, m_standInIndex) == held.end()) {
    m_pStandIn = nullptr;
    m_standInIndex = -1;
  }
}

bool ZEVDecodeEngine::HasFreeSurface() const {
  // The views of a stereo stream take turns.
  const bool stereo = m_setup.codecId == ZEV_CODEC_H264VLDMVC && !m_mvcFallback;
  const int32_t nextView = stereo && m_history.Previous().viewId == 0 ? 1 : 0;
  return m_pictures && m_pictures->HasRoom(nextView);
}

ZEV_RESULT ZEVDecodeEngine::PrepareParsedData(ByteSpan input) {
  if (m_builder == nullptr) return ZEV_FAIL;
  m_target = {.dpbSize = DPBSize()};
  const ZEV_RESULT result = m_builder->Classify(input, m_history, m_target.picture);
  if (result != ZEV_OK) return result;
  m_history.Remember(m_target.picture);
  return m_target.picture.secondField ? ZEV_OK : MakeRoomFor(m_target.picture.crop);
}

// The stream's size is that of its visible rectangle, which need not begin in the corner of the surface.
ZEV_RESULT ZEVDecodeEngine::MakeRoomFor(const ZEVRect& crop) {
  if (crop.right <= m_setup.allocatedSize.width && crop.bottom <= m_setup.allocatedSize.height) return ZEV_OK;
  ZEV_RESULT result = Reserve({crop.right, crop.bottom});
  if (result != ZEV_OK) return result;
  m_pictures->Drain();
  result = RecreateDecoder(true);
  if (result != ZEV_OK) ReleaseDecoder();
  return result;
}

ZEV_RESULT ZEVDecodeEngine::SetRenderingParameters() {
  const std::optional<size_t> index = m_pictures->FindRecord(m_target.picture);
  if (!index) return m_target.picture.secondField ? ZEV_FAIL : ZEV_DECODER_NO_FREE_SURFACES;
  m_target.index = static_cast<int32_t>(*index);
  m_pTargetSurface = m_pictures->FirstFieldAt(*index);
  m_decodedBefore = m_decodedCount;
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngine::PrepareDecodeBuffers(ByteSpan input) {
  if (m_builder->WantsStandIn(m_target)) SubmitStandIn(input);
  m_buffers.Clear();
  const ZEV_RESULT result = m_builder->Build(input, m_target, *this);
  HoldReferences();
  return result;
}

// Into a surface that neither the picture nor a reference takes. Without one the picture goes on alone, and the builder
// leaves out what would name the stand-in.
void ZEVDecodeEngine::SubmitStandIn(ByteSpan input) {
  const std::optional<size_t> index = m_pictures->FindFree(static_cast<size_t>(m_target.index));
  ZEVSurfacePtr pSurface;
  ZEV_RESULT result = index ? CreateTargetSurface(*index, pSurface.Receive()) : ZEV_DECODER_NO_FREE_SURFACES;
  if (result == ZEV_OK) result = DecodeStandIn(input, static_cast<int32_t>(*index), pSurface);
  if (result != ZEV_OK) {
    ZEV_TRACE(ZEV_TRACE_WARNING, L"SubmitStandIn() - no stand-in for the anchor before the frame (%d)", result);
    return;
  }
  m_target.standIn = static_cast<int32_t>(*index);
  m_pStandIn = std::move(pSurface);
  m_standInIndex = m_target.standIn;
}

ZEV_RESULT ZEVDecodeEngine::DecodeStandIn(ByteSpan input, int32_t index, ZEVSurface* pSurface) {
  m_buffers.Clear();
  ZEV_RESULT result = m_builder->BuildStandIn(input, m_target, index, *this);
  if (result == ZEV_OK) result = BeginFrame(pSurface->GetPlaneAt(0)->GetNative());
  if (result != ZEV_OK) return result;
  // It is no picture of the stream, so the count of decoded ones stays.
  const int32_t decodedCount = m_decodedCount;
  const ZEV_RESULT decoded = DecodeFrame();
  const ZEV_RESULT ended = EndDecodeFrame();
  m_decodedCount = decodedCount;
  return decoded != ZEV_OK ? decoded : ended;
}

// Answers whether the bytes fit. A frame's bitstream is most of what passes through the DLL, and std::ranges::copy
// becomes a loop of single bytes here.
bool ZEVDecodeEngine::CopyToDriverBuffer(ByteSpan bytes, void* pBuffer, UINT bufferSize) {
  if (bytes.size() > bufferSize) return false;
  if (!bytes.empty()) std::memcpy(pBuffer, bytes.data(), bytes.size());
  return true;
}

bool ZEVDecodeEngine::Load(dxva::BufferType type, ByteSpan bytes) {
  if (m_buffers.Descriptors().size() == dxva::BufferSet::kMaxBuffers) return false;
  if (!LoadCompressedBufferFromMemory(bytes, type)) return false;
  m_buffers.Add(type, bytes);
  return true;
}

ZEV_RESULT ZEVDecodeEngine::BeginDecodeFrame() {
  if (m_pTargetSurface == nullptr) {
    const ZEV_RESULT result = CreateTargetSurface(m_target.index, m_pTargetSurface.Receive());
    if (result != ZEV_OK) return result;
    const ZEVRect& crop = m_target.picture.crop;
    if (crop.left >= 0 && crop.top >= 0 && crop.right > crop.left && crop.bottom > crop.top) {
      m_pTargetSurface->SetCrop(crop.left, crop.top, crop.Width(), crop.Height());
    }
  }
  return BeginFrame(m_pTargetSurface->GetPlaneAt(0)->GetNative());
}

ZEV_RESULT ZEVDecodeEngine::UpdatePictureRecord(ZEVData* pRecord, bool attachBuffers) {
  const ZEVPropertyStoragePtr pProperties = ZEVMakeObject<PictureProperties>();
  ZEV_CHECK_RESULT(pRecord->CopyTo(pProperties, false));
  if (attachBuffers) Process(pRecord, pProperties);  // the picture is good without them
  m_pictures->Store(m_target.index, {.picture = m_target.picture,
                                     .pSurface = std::move(m_pTargetSurface),
                                     .pProperties = pProperties,
                                     .pts = pRecord->GetPts(),
                                     .duration = pRecord->GetDuration(),
                                     .decodedCount = m_decodedBefore});
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngine::Process(ZEVData* pRecord, ZEVPropertyStorage* pProperties) {
  ZEVBufferPtr pBuffer;
  ZEV_CHECK_RESULT(m_pContext->AllocBuffer(ZEV_MEMORY_HOST, sizeof(ZEVDXVABufferSet), pBuffer.Receive()),
                   L"Process() - AllocBuffer Failed");
  m_buffers.Export(m_setup.codecId, *static_cast<ZEVDXVABufferSet*>(pBuffer->GetNative()));
  ZEV_CHECK_RESULT(pBuffer->SetProperty(L"DXVA Buffer Source", pRecord));  // into which the set points
  return pProperties->SetProperty(ZEV_OUTPUT_DXVA_BUFFERS, pBuffer.Get());
}

void ZEVDecodeEngine::AbandonPicture() {
  m_pTargetSurface = nullptr;
  m_pictures->Abandon(m_target.index, m_target.picture);
  // Whatever the surface holds now is not the picture that the builder may have kept as a reference.
  if (m_builder) m_builder->ForgetSurface(m_target.index);
  HoldReferences();
}

bool ZEVDecodeEngine::AbandonFirstField() {
  if (!m_pictures || !AwaitsSecondField() || m_pictures->FirstFieldAt(m_target.index) == nullptr) return false;
  AbandonPicture();
  return true;
}

std::optional<DecodedPicture> ZEVDecodeEngine::TakeNextReadyPicture(bool draining) {
  if (!m_pictures) return std::nullopt;
  PictureTable::Threshold threshold;
  if (m_reorderMode == ZEV_REORDER_COMPLIANT) threshold = DPBSize();
  if (m_reorderMode == ZEV_REORDER_LOW_LATENCY) threshold = 1;
  return m_pictures->TakeNext(threshold, draining);
}

ZEV_RESULT ZEVDecodeEngine::CopySurface(ZEVSurface* pSource, ZEVSurface** ppCopy) {
  ZEVPlane* pPlane = pSource->GetPlaneAt(0);
  const int32_t left = pPlane->GetOffsetX();
  const int32_t top = pPlane->GetOffsetY();
  return CopyRegion(pPlane->GetNative(), {left, top, left + pPlane->GetWidth(), top + pPlane->GetHeight()}, ppCopy);
}

ZEV_RESULT ZEVDecodeEngine::GetDecoderStatus() {
  const DecoderStatus status = ReadStatus();
  if (status.error == 0) return ZEV_OK;
  ZEV_TRACE(ZEV_TRACE_ERROR, L"GetDecoderStatus() poc=%d error=%d", status.pictureOrderCount, status.error);
  return ZEV_FAIL;
}

ZEVDecodeEngine::DecoderStatus ZEVDecodeEngine::ReadStatus() {
  if (m_setup.codecId != ZEV_CODEC_H264 && m_setup.codecId != ZEV_CODEC_H264VLDMVC) return {};
  H264StatusReport report = {};
  QueryStatus({reinterpret_cast<uint8_t*>(&report), sizeof(report)});
  return {report.pictureOrderCount, report.error};
}

void ZEVDecodeEngine::Drain() {
  if (m_pictures) m_pictures->Drain();
  m_history.ForgetWaitingFields();
}

void ZEVDecodeEngine::Flush() {
  if (m_pictures) m_pictures->Flush();
  if (m_builder) m_builder->Flush();
  HoldReferences();
  m_history.ForgetWaitingFields();
}

ZEV_RESULT ZEVDecodeEngine::CheckOutputFormat() const {
  if (m_setup.format == ZEV_SURFACE_YUY2) {
    ZEV_CHECK(m_setup.codecId == ZEV_CODEC_MJPEG, ZEV_INVALID_FORMAT,
              L"Init() - ERROR: YUY2 decode target is supported only for MJPEG");
  } else {
    ZEV_CHECK(m_setup.format == ZEV_SURFACE_NV12, ZEV_INVALID_FORMAT,
              L"Init() - ERROR: this output format is not supported");
  }
  return ZEV_OK;
}

ZEV_RESULT ZEVDecodeEngine::WrapTarget(void* pNativeTarget, ZEVSurface** ppSurface) {
  ZEV_CHECK_RESULT(m_pContext->CreateAttachedSurface(GetMemoryType(), m_setup.format, 0, 0, m_setup.size.width,
                                                     m_setup.size.height, m_setup.allocatedSize.width,
                                                     m_setup.allocatedSize.height, pNativeTarget, ppSurface),
                   L"BeginDecodeFrame() CreateAttachedSurface() failed");
  return ZEV_OK;
}

// A busy decode block delays the caller, for however long, rather than costing it a picture.
HRESULT ZEVDecodeEngine::CallUntilIdle(const wchar_t* pCallName, const std::function<HRESULT()>& beginFrame) {
  int64_t repeats = 0;
  HRESULT hr = beginFrame();
  for (; hr == E_PENDING; ++repeats) {
    Pause(1);
    hr = beginFrame();
  }
  if (repeats > 0) {
    ZEV_TRACE(ZEV_TRACE_INFO, L"BeginDecodeFrame(): %s() returned E_PENDING; called it %I64d times", pCallName,
              repeats);
  }
  return hr;
}

}  // namespace zev
