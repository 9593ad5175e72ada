#include "parsers/stream_parser.h"

#include <new>
#include <string_view>

#include "base/check.h"
#include "base/math.h"
#include "base/process_wide.h"
#include "parsers/property_rows.h"
#include "zev/video_decoder.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVVideoStreamParserImpl";

struct PropertyTable {
  const ZEVPropertyInfoImpl rows[7] = {
      InterfaceProperty(ZEV_VIDEO_EXTRA_DATA, L"Extra Data", kAccessFull),
      EnumProperty(ZEV_VIDEO_CODEC_ID, L"Codec ID", ZEV_CODEC_UNKNOWN, kCodecNames, kAccessReadWrite),
      PlainProperty(ZEV_VIDEO_EOF, L"EOF", false, kAccessFull),
      RangeProperty(ZEV_VIDEO_PARSER_WIDTH, L"Width", 0, 100'000, kAccessRead),
      RangeProperty(ZEV_VIDEO_PARSER_HEIGHT, L"Height", 0, 100'000, kAccessRead),
      RangeProperty(ZEV_VIDEO_DPB_SIZE, L"DPBSize", 0, 16, kAccessRead),
      PlainProperty(ZEV_VIDEO_CROP_RECT, L"Crop Rect", ZEVRect{}, kAccessReadWrite),
  };
};

}  // namespace

ZEVVideoStreamParserImpl::ZEVVideoStreamParserImpl(ZEVContext* pContext) : m_pContext(pContext) {
  static ProcessWide<PropertyTable> table;
  SetPropertiesInfo(table->rows, std::size(table->rows));
}

ZEV_RESULT ZEVVideoStreamParserImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVComponent, ZEVPropertyStorage, ZEVPropertyStorageEx>(this, iid, ppInterface);
}

ZEV_RESULT ZEVVideoStreamParserImpl::GetProperty(const wchar_t* name, ZEVVariant* pValue) {
  const std::wstring_view asked = name != nullptr ? name : L"";
  if (asked != ZEV_VIDEO_PARSER_WIDTH && asked != ZEV_VIDEO_PARSER_HEIGHT && asked != ZEV_VIDEO_CROP_RECT) {
    return ZEVPropertyStorageExImpl::GetProperty(name, pValue);
  }
  if (m_pVideoParser == nullptr) return ZEV_NOT_INITIALIZED;
  if (asked == ZEV_VIDEO_PARSER_WIDTH) return ZEVVariantAssignInt64(pValue, m_pVideoParser->GetWidth());
  if (asked == ZEV_VIDEO_PARSER_HEIGHT) return ZEVVariantAssignInt64(pValue, m_pVideoParser->GetHeight());
  return ZEVVariantAssignRect(pValue, m_pVideoParser->GetCropRect());
}

void ZEVVideoStreamParserImpl::OnPropertyChanged(const wchar_t* name) {
  GetProperty(ZEV_VIDEO_CODEC_ID, &m_codecId);
  if (std::wstring_view(name) == ZEV_VIDEO_EXTRA_DATA && m_pVideoParser != nullptr) PassExtraData();
}

ZEV_RESULT ZEVVideoStreamParserImpl::Init(ZEV_SURFACE_FORMAT /*format*/, int32_t width, int32_t height) try {
  Terminate();
  ForgetLastInput();
  ZEV_CHECK(m_pContext != nullptr, ZEV_INVALID_ARG, L"Init() - ZEVContext is not set");
  m_pVideoParser = CreateParser(m_codecId, m_pContext);
  if (m_pVideoParser == nullptr) return ZEV_CODEC_NOT_SUPPORTED;
  ZEV_CHECK_RESULT(m_pVideoParser->Init(width, height));
  PassExtraData();
  SetPropertyInternal(ZEV_VIDEO_DPB_SIZE, m_pVideoParser->GetDPBSize());
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVVideoStreamParserImpl::Terminate() {
  m_bRepeat = false;
  m_pRepeatedInput = nullptr;
  m_pVideoParser = nullptr;
  m_records.clear();
  return ZEV_OK;
}

// What was parsed before stays for the caller to fetch, and a pending repeat too, whose time is already foreseen; the
// engine learns that the stream goes on elsewhere, and no gap is measured across the seek.
ZEV_RESULT ZEVVideoStreamParserImpl::Flush() {
  if (m_pVideoParser != nullptr) m_pVideoParser->Flush();
  ForgetLastInput();
  return ZEV_OK;
}

// At a start, or where a seek lands, the gap to the input before is no duration: it would be the time since 0, or a
// negative length after a seek back.
void ZEVVideoStreamParserImpl::ForgetLastInput() { m_lastInputPts = ZEVData::kNoTime; }

ZEV_RESULT ZEVVideoStreamParserImpl::SubmitInput(ZEVData* pData) try {
  bool eof = false;
  ZEV_CHECK_RESULT(GetProperty(ZEV_VIDEO_EOF, &eof), L"SubmitInput() GetProperty failed");
  if (eof) return ZEV_EOF;
  ZEV_CHECK(m_pVideoParser != nullptr, ZEV_NOT_INITIALIZED, L"SubmitInput() - Not initialized");
  if (!m_bRepeat) {
    ZEV_CHECK(pData != nullptr, ZEV_EOF, L"SubmitInput() pData == NULL while !m_bRepeat");
    ZEV_CHECK(ZEVBufferPtr(pData) != nullptr, ZEV_NO_INTERFACE, L"Could not get buffer interface from data object");
  }

  ZEVDataPtr pRecord;
  const ZEV_RESULT result = m_pVideoParser->ParseBuffer(pData, pRecord.Receive());
  const bool repeat = result == ZEV_REPEAT;
  if (!repeat) ZEV_CHECK_RESULT(result, L"SubmitInput : m_pVideoParser->ParseBuffer");
  SetPropertyInternal(ZEV_VIDEO_DPB_SIZE, m_pVideoParser->GetDPBSize());

  const ZEVDataPtr pSource = pData != nullptr ? pData : m_pRepeatedInput.Get();
  m_bRepeat = repeat;
  m_pRepeatedInput = repeat ? pSource : nullptr;
  if (pRecord != nullptr) {
    Stamp(pRecord, pData, repeat);
    ZEV_CHECK_RESULT(pSource->AddTo(pRecord, true, false));
    m_records.push_back(std::move(pRecord));
  }
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVVideoStreamParserImpl::QueryOutput(ZEVData** ppData) {
  ZEV_CHECK_POINTER(ppData);
  if (m_records.empty()) return ZEV_OK;
  *ppData = m_records.front().Detach();
  m_records.pop_front();
  return ZEV_OK;
}

// Damaged extradata is no failure, as the stream may repeat its headers. Good ones lost for want of memory are, and
// Init or SetProperty answers for that.
void ZEVVideoStreamParserImpl::PassExtraData() {
  ZEVInterfacePtr pExtraData;
  GetProperty(ZEV_VIDEO_EXTRA_DATA, &pExtraData);
  if (pExtraData == nullptr) return;
  if (m_pVideoParser->ProcessExtraData(ZEVBufferPtr(pExtraData)) == ZEV_OUT_OF_MEMORY) throw std::bad_alloc();
}

void ZEVVideoStreamParserImpl::Stamp(ZEVData* pRecord, ZEVData* pInput, bool hasSuccessor) {
  if (pInput != nullptr) {
    const int64_t pts = pInput->GetPts();
    m_lastDuration = pInput->GetDuration();
    // The gap to the last input's own time stands for a missing duration, and only between two times: beside an
    // input without one, or with none since the start or a flush, it would be a negative or a made-up length. So would
    // a gap back in time, as from an anchor to the B picture after it in decode order. Measured from the time foreseen
    // for the last input's second field, which that field already has, it would give this frame the same time again.
    const bool gapKnown = pts != ZEVData::kNoTime && m_lastInputPts != ZEVData::kNoTime;
    int64_t gap = 0;
    if (m_lastDuration == 0 && gapKnown && !__builtin_sub_overflow(pts, m_lastInputPts, &gap) && gap > 0) {
      m_lastDuration = gap;
    }
    m_lastPts = pts;
    m_lastInputPts = pts;
  }
  pRecord->SetPts(m_lastPts);
  pRecord->SetDuration(m_lastDuration);

  // A second field comes one duration later, a second view at the same time.
  const bool timed = m_lastPts != ZEVData::kNoTime && m_lastDuration != ZEVData::kNoTime;
  if (hasSuccessor && timed && m_codecId != ZEV_CODEC_H264VLDMVC) {
    m_lastPts = CheckedAdd<int64_t>(m_lastPts, m_lastDuration).value_or(m_lastPts);
  }
}

}  // namespace zev
