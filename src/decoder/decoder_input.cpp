#include "base/check.h"
#include "base/performance_scopes.h"
#include "decoder/decoder.h"
#include "parsers/parser_engine.h"

namespace zev {

// One pass for each record of the input. After a failed picture the others are still taken from the parser, and the
// first failure is the answer.
ZEV_RESULT ZEVDecoderKOBImpl::SubmitInput(ZEVData* pData) try {
  const ZEVPerformanceParentScope span(kEventName, pData != nullptr ? pData->GetPts() : -1);
  const ZEVPerformanceEventScope event("SubmitInput", kEventName);
  if (!AcceptsInput()) return ZEV_EOF;
  if (pData != nullptr) DumpInputData(pData);

  bool repeat = pData == nullptr && !m_endOfStream;
  m_endOfStream = false;
  ZEV_RESULT failure = ZEV_OK;
  ZEV_RESULT success = ZEV_OK;
  ZEVData* pInput = pData;
  do {
    if (IsSizeKnown() && !m_pDecodeEngine->HasFreeSurface()) {
      if (failure != ZEV_OK) return failure;
      return repeat ? ZEV_REPEAT : ZEV_DECODER_NO_FREE_SURFACES;
    }

    ZEVDataPtr pRecord;
    if (const ZEV_RESULT result = Parse(pInput, repeat, pRecord); result != ZEV_OK) {
      // A first field would come out alone, beside the other field of an older frame: one of this input, or of the
      // one that answered ZEV_REPEAT and whose second field a null input asks for.
      if (pInput == nullptr && m_pDecodeEngine->AbandonFirstField() && m_pDecodeEngine->ShowsPicture()) {
        m_clock.AbandonPicture();
      }
      return result;
    }
    if (pInput != nullptr && m_pParser != nullptr) {
      const ZEVSize size = ParserSize();
      if (size.width == 0 || size.height == 0) return ZEV_OK;  // before the stream's first header
      success = FollowSize(size);
      if (success != ZEV_OK && success != ZEV_RESOLUTION_UPDATED) return success;
    }

    if (pRecord == nullptr) {
      success = ZEV_NEED_MORE_INPUT;
    } else if (const ZEV_RESULT result = DecodeFrame(pRecord); failure == ZEV_OK) {
      failure = result;
    }
    pInput = nullptr;
  } while (repeat);
  return failure != ZEV_OK ? failure : success;
} catch (...) {
  return ZEVResultFromException();
}

// Gets the next record, if there is one. `repeat` says before and after whether the parser holds more.
ZEV_RESULT ZEVDecoderKOBImpl::Parse(ZEVData* pInput, bool& repeat, ZEVDataPtr& pRecord) {
  if (m_pParser == nullptr) {
    pRecord = pInput;
    repeat = false;
    return ZEV_OK;
  }
  if (pInput != nullptr || repeat) {
    if (pInput != nullptr && m_pDecodeEngine->GetExcessHeaderElimination()) {
      pInput->SetProperty(ZEV_INPUT_EXCESS_HEADER_ELIMINATION, 1);
    }
    const ZEV_RESULT result = m_pParser->SubmitInput(pInput);
    repeat = result == ZEV_REPEAT;
    if (!repeat) ZEV_CHECK_RESULT(result, L"SubmitInput() - Parser SubmitInput Failed");
    if (int32_t size = 0; m_pParser->GetProperty(ZEV_VIDEO_DPB_SIZE, &size) == ZEV_OK) SetEngineDPBSize(size);
  }
  ZEV_CHECK_RESULT(m_pParser->QueryOutput(pRecord.Receive()), L"SubmitInput() - Parser QueryResult Failed");
  return ZEV_OK;
}

// ZEV_OK and ZEV_RESOLUTION_UPDATED let the picture be decoded.
ZEV_RESULT ZEVDecoderKOBImpl::FollowSize(ZEVSize size) {
  if (!IsSizeKnown()) {
    ZEV_CHECK_RESULT(InitContext(size), L"SubmitInput() - InitContext() Failed");
    return ZEV_OK;
  }
  if (size == m_size || size.width == -1 || size.height == -1) return ZEV_OK;
  if (size.width > m_size.width || size.height > m_size.height) {
    SetPropertyInternal(ZEV_VIDEO_DECODER_CURRENT_SIZE, size);
    return ZEV_RESOLUTION_CHANGED;
  }

  UpdateDPBSize();
  SetSize(size);
  const bool adaptive = Setting<bool>(ZEV_VIDEO_DECODER_ADAPTIVE_RESOLUTION_CHANGE);
  ZEV_TRACE(ZEV_TRACE_INFO, L"SubmitInput() New resolution detected (%dx%d) ; adaptive mode %s", size.width,
            size.height, adaptive ? L"On" : L"Off");
  if (!adaptive) return ZEV_RESOLUTION_CHANGED;
  ZEV_CHECK_RESULT(ReinitContext(), L"SubmitInput() - ReinitContext() Failed");
  return ZEV_RESOLUTION_UPDATED;
}

ZEV_RESULT ZEVDecoderKOBImpl::DecodeFrame(ZEVData* pRecord) {
  const ByteSpan record = HostBytesOf(ZEVBufferPtr(pRecord));
  ZEV_CHECK(record.data() != nullptr, ZEV_FAIL, L"DecodeFrame() - GetMemory Failed");
  ZEV_CHECK_RESULT(m_pDecodeEngine->PrepareParsedData(record), L"DecodeFrame() - PrepareParsedData() - Failed");
  if (bool hidden = false; pRecord->GetProperty(ZEV_INPUT_NOT_SHOWN, &hidden) == ZEV_OK && hidden) {
    m_pDecodeEngine->HidePicture();
  }
  if (m_pDecodeEngine->ShouldSkipFrame()) return ZEV_OK;
  if (m_pDecodeEngine->LeavesOutPicture()) {
    ZEV_TRACE(ZEV_TRACE_INFO, L"DecodeFrame() - left out: it predicts from a picture that was not decoded");
    return ZEV_OK;
  }
  ZEV_CHECK_RESULT(m_pDecodeEngine->SetRenderingParameters(), L"DecodeFrame() - SetRenderingParameters() - Failed");

  const bool continues = m_pDecodeEngine->ContinuesPicture();
  // A picture that never leaves takes no time from the list, which those that leave share out.
  const bool shown = m_pDecodeEngine->ShowsPicture();
  if (const ZEV_RESULT result = SubmitPicture(pRecord, record); result != ZEV_OK) {
    m_pDecodeEngine->AbandonPicture();
    if (continues && shown) m_clock.AbandonPicture();
    return result;
  }
  if (!shown) return ZEV_OK;  // and it owes no dropped picture to a seek: it drops itself
  if (continues) {
    m_clock.ContinuePicture(pRecord->GetPts());
  } else {
    m_clock.AddPicture({pRecord->GetPts(), pRecord->GetDuration()});
  }

  // Asked of the record, which has its input's properties also when it is a second field.
  bool seeking = false;
  pRecord->GetProperty(ZEV_INPUT_SEEKING, &seeking);
  if (!seeking || m_pDecodeEngine->AwaitsSecondField()) return ZEV_OK;
  ZEVDataPtr pDropped;
  return SendNextReadyFrameForRendering(pDropped, false);
}

ZEV_RESULT ZEVDecoderKOBImpl::SubmitPicture(ZEVData* pRecord, ByteSpan record) noexcept try {
  ZEV_CHECK_RESULT(m_pDecodeEngine->PrepareDecodeBuffers(record), L"DecodeFrame() - Prepare<>DecodeBuffers failed");
  if (const ZEV_RESULT result = CallDriver(); result != ZEV_OK) {
    m_decodeCallFailed = true;
    return result;
  }
  const bool attachBuffers = Setting<ZEV_DATA_SLOT>(ZEV_VIDEO_DECODER_DATA_SLOT) == ZEV_DATA_SLOT_GAX;
  return m_pDecodeEngine->UpdatePictureRecord(pRecord, attachBuffers);
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDecoderKOBImpl::CallDriver() {
  ZEV_CHECK_RESULT(m_pDecodeEngine->BeginDecodeFrame(), L"DecodeFrame() - BeginDecodeFrame failed");
  // A frame that was begun is ended in any case: the driver begins no other while it is open.
  const ZEV_RESULT decoded = m_pDecodeEngine->DecodeFrame();
  const ZEV_RESULT ended = m_pDecodeEngine->EndDecodeFrame();
  ZEV_CHECK_RESULT(decoded, L"DecodeFrame() - DecodeFrame() failed");
  ZEV_CHECK_RESULT(ended, L"DecodeFrame() - EndDecodeFrame() failed");
  return ZEV_OK;
}

}  // namespace zev
