/*
 * Turns decoded pictures into timed output surfaces and ends or discards a stream. QueryOutput
 * gets its picture from SendNextReadyFrameForRendering and runs it through the converter if there
 * is one; DecodeFrame calls the same helper to drop pictures during a seek, so the clock moves on
 * in both cases. Drain sets m_endOfStream, which QueryOutput passes on as draining, until the next
 * SubmitInput clears it.
 */
#include "base/check.h"
#include "base/performance_scopes.h"
#include "decoder/decoder.h"

namespace zev {
namespace {

// Copies its values in the constructor and keeps no reference to the DecodedPicture, which is gone
// once the output has been handed over.
class DecodeDataImpl final : public ZEVInterfaceImpl<DecodeData> {
 public:
  explicit DecodeDataImpl(const DecodedPicture& decoded) {
    pictureType = static_cast<int32_t>(decoded.picture.type);
    decodedCount = decoded.decodedCount;
    pictureStructure = static_cast<int32_t>(decoded.picture.structure);
    decodeKey = decoded.picture.key;
  }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<>(this, iid, ppInterface);
  }
};

}  // namespace

// ZEV_OK does not promise a picture. Without one *ppData is left untouched, so a caller has to set
// it to null beforehand to tell the difference.
ZEV_RESULT ZEVDecoderKOBImpl::QueryOutput(ZEVData** ppData) try {
  ZEVPerformanceParentScope span(kEventName, -1);
  ZEVPerformanceEventScope event("QueryOutput", kEventName);
  ZEV_CHECK_POINTER(ppData);
  if (m_pDecodeEngine == nullptr) return ZEV_EOF;

  ZEVDataPtr pOutputData;
  // Kept until the end, so that a ZEV_REPEAT survives the conversion.
  const ZEV_RESULT result = SendNextReadyFrameForRendering(pOutputData, m_endOfStream);
  if (pOutputData != nullptr && m_pConverter != nullptr) {
    ZEV_CHECK_RESULT(m_pConverter->SubmitInput(pOutputData));
    ZEV_CHECK_RESULT(m_pConverter->QueryOutput(pOutputData.Receive()), L"m_pConverter->QueryOutput(&pOutputData)");
  }
  if (pOutputData != nullptr) {
    // In the event log an output goes by the same id as its input.
    span.SetId(pOutputData->GetPts());
    event.SetParentId(pOutputData->GetPts());
    DumpOutputData(pOutputData);
    *ppData = pOutputData.Detach();
  }
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDecoderKOBImpl::SendNextReadyFrameForRendering(ZEVDataPtr& pOutputData, bool draining) {
  const std::optional<DecodedPicture> decoded = m_pDecodeEngine->TakeNextReadyPicture(draining);
  // Outside a drain an empty engine is normal: the next picture may just need more input.
  if (!decoded) return draining ? ZEV_EOF : ZEV_OK;

  // Before anything can fail, so that a lost picture does not leave its time to the next.
  ZEV_FRAME_TYPE frameType = FrameTypeOf(decoded->picture.structure);
  Timestamp time = m_clock.Take({decoded->pts, decoded->duration}, frameType);
  if (m_codecId == ZEV_CODEC_H264VLDMVC && !m_pDecodeEngine->IsMVCFallback()) {
    time = m_clock.PairViews(time, decoded->picture.viewId);
    frameType = MarkView(frameType, decoded->picture.viewId);
  }

  // Without the copy, the properties and times below are written to the decoded surface itself.
  ZEVSurfacePtr pSurface = decoded->pSurface;
  if (Setting<bool>(ZEV_VIDEO_DECODER_SURFACE_COPY)) {
    ZEV_CHECK_RESULT(m_pDecodeEngine->CopySurface(decoded->pSurface, pSurface.Receive()),
                     L"SendNextReadyFrameForRendering() - GetSurfaceToRender() failed");
  }
  ZEV_CHECK_RESULT(decoded->pProperties->AddTo(pSurface, false, false));
  pSurface->SetPts(time.pts);
  pSurface->SetDuration(time.duration);
  pSurface->SetFrameType(frameType);
  AttachDiagnostics(pSurface, *decoded);

  // Set last, so a failure above leaves the caller's pointer as it was.
  pOutputData = pSurface;
  // With two pictures left in a drain, the first call answers ZEV_REPEAT, the second ZEV_OK and
  // the third ZEV_EOF.
  return draining && m_pDecodeEngine->HasReadyPicture() ? ZEV_REPEAT : ZEV_OK;
}

void ZEVDecoderKOBImpl::AttachDiagnostics(ZEVSurface* pSurface, const DecodedPicture& decoded) {
  if (Setting<bool>(ZEV_VIDEO_DECODER_ENABLE_DECODE_DATA)) {
    pSurface->SetProperty(ZEV_OUTPUT_DECODE_DATA, ZEVMakeObject<DecodeDataImpl>(decoded).Get());
  }
  if (Setting<bool>(ZEV_VIDEO_DECODER_OUTPUT_DECODE_ERRORS)) {
    // SubmitPicture set this flag; the exchange makes one output report it. While the property is
    // off, the flag stays set.
    if (std::exchange(m_decodeCallFailed, false)) pSurface->SetProperty(ZEV_OUTPUT_API_ERROR, true);
    if (m_pDecodeEngine->GetDecoderStatus() != ZEV_OK) pSurface->SetProperty(ZEV_OUTPUT_DECODE_ERROR, true);
  }
}

ZEV_RESULT ZEVDecoderKOBImpl::Drain() {
  m_endOfStream = true;
  if (m_pDecodeEngine) m_pDecodeEngine->Drain();
  return ZEV_OK;
}

// The clock has to be cleared together with the pictures, or the times of discarded ones would go
// to those that follow. m_endOfStream is not touched.
ZEV_RESULT ZEVDecoderKOBImpl::Flush() {
  if (m_pParser) m_pParser->Flush();
  if (m_pDecodeEngine) m_pDecodeEngine->Flush();
  m_clock.Clear();
  return ZEV_OK;
}

}  // namespace zev
