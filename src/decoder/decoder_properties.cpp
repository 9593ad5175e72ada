/*
 * Declares the decoder's properties and passes changes on to the parser and the engine. Values
 * live in the property storage, except that the end-of-stream flag goes straight to m_endOfStream
 * and the crop rectangle is read from the parser. OnPropertyChanged forwards the settings of which
 * the parser, the engine or m_codecId holds its own state. The parser and the engine may each be
 * absent, so every path tests for them first.
 */
#include <new>
#include <string_view>

#include "base/process_wide.h"
#include "decoder/decoder.h"
#include "parsers/property_rows.h"

namespace zev {
namespace {

constexpr ZEVPropertyEnumEntry kEngineTypes[] = {
    {ZEV_ENGINE_AUTO, L"AUTO"}, {ZEV_ENGINE_DX9, L"DirectX9"}, {ZEV_ENGINE_DX11, L"DirectX11"}, {}};
constexpr ZEVPropertyEnumEntry kMvcTypes[] = {
    {ZEV_MVC_AUTO, L"AUTO"}, {ZEV_MVC_QOR, L"QOR"}, {ZEV_MVC_MICROSOFT, L"Microsoft"}, {}};
// There is no automatic choice here as there is for MVC; the table below starts with Microsoft.
constexpr ZEVPropertyEnumEntry kMpeg4Types[] = {{ZEV_MPEG4_QOR, L"QOR"}, {ZEV_MPEG4_MICROSOFT, L"Microsoft"}, {}};
constexpr ZEVPropertyEnumEntry kTimestampModes[] = {{ZEV_TIMESTAMP_PRESENTATION, L"Presentation"},
                                                    {ZEV_TIMESTAMP_SORT, L"Sort"},
                                                    {ZEV_TIMESTAMP_DECODE, L"Decode"},
                                                    {}};
constexpr ZEVPropertyEnumEntry kDataSlots[] = {{ZEV_DATA_SLOT_OFF, L"OFF"}, {ZEV_DATA_SLOT_GAX, L"GAX"}, {}};
constexpr ZEVPropertyEnumEntry kReorderModes[] = {{ZEV_REORDER_REGULAR, L"Regular"},
                                                  {ZEV_REORDER_COMPLIANT, L"Compliant"},
                                                  {ZEV_REORDER_LOW_LATENCY, L"LowLatency"},
                                                  {}};

struct PropertyTable {
  // The number has to change together with the rows. One row too many does not compile, and
  // DeclareProperties passes on the size of the array, not a count of the rows that were filled
  // in.
  const ZEVPropertyInfoImpl rows[21] = {
      EnumProperty(ZEV_VIDEO_DECODER_ENGINE_TYPE, L"Engine Type", ZEV_ENGINE_AUTO, kEngineTypes, kAccessReadWrite),
      EnumProperty(ZEV_VIDEO_CODEC_ID, L"Codec ID", ZEV_CODEC_UNKNOWN, kCodecNames, kAccessReadWrite),
      EnumProperty(ZEV_VIDEO_DECODER_MVC_TYPE, L"MVC decode type (for Windows only)", ZEV_MVC_AUTO, kMvcTypes,
                   kAccessFull),
      EnumProperty(ZEV_VIDEO_DECODER_MPEG4_TYPE, L"MPEG4 decode type (for Windows only)", ZEV_MPEG4_MICROSOFT,
                   kMpeg4Types, kAccessFull),
      EnumProperty(ZEV_VIDEO_DECODER_TIMESTAMP_MODE, L"Timestamp mode", ZEV_TIMESTAMP_PRESENTATION, kTimestampModes,
                   kAccessFull),
      EnumProperty(ZEV_VIDEO_DECODER_DATA_SLOT, L"Extra output data slot", ZEV_DATA_SLOT_OFF, kDataSlots, kAccessFull),
      PlainProperty(ZEV_VIDEO_DECODER_ENABLE_DECODE_DATA, L"Enable Decode Data", false, kAccessFull),
      PlainProperty(ZEV_VIDEO_DECODER_SURFACE_COPY, L"Surface Copy", false, kAccessReadWrite),
      RangeProperty(ZEV_VIDEO_DECODER_SURFACE_POOL_SIZE, L"number of allocated surfaces", 0, 100, kAccessReadWrite),
      EnumProperty(ZEV_VIDEO_DECODER_REORDER_MODE, L"Reorder Mode", ZEV_REORDER_REGULAR, kReorderModes,
                   kAccessReadWrite),
      PlainProperty(ZEV_VIDEO_DECODER_ADAPTIVE_RESOLUTION_CHANGE, L"Adaptive Resolution Change", false,
                    kAccessReadWrite),
      RangeProperty(ZEV_VIDEO_DECODER_ALLOC_SIZE, L"Allocated size", ZEVSize{1920, 1088}, {INT32_MAX, INT32_MAX},
                    kAccessReadWrite),
      RangeProperty(ZEV_VIDEO_DECODER_CURRENT_SIZE, L"Current size", ZEVSize{}, {INT32_MAX, INT32_MAX},
                    kAccessReadWrite),
      RangeProperty(ZEV_VIDEO_DPB_SIZE, L"DPB Size", 1, 32, kAccessRead),
      RangeProperty(ZEV_VIDEO_DECODER_FRAME_RATE, L"Frame Rate", 0.0, 100'000.0, kAccessReadWrite),
      PlainProperty(ZEV_VIDEO_DECODER_OUTPUT_DECODE_ERRORS, L"Output decode status", false, kAccessFull),
      PlainProperty(ZEV_VIDEO_CROP_RECT, L"CropLeft", ZEVRect{}, kAccessReadWrite),
      // These three are for callers; the decoder never writes them.
      RangeProperty(L"DecodeAvgTime", L"Decode average time in ms", 0, INT32_MAX, kAccessFull),
      RangeProperty(L"DecodeMinTime", L"Decode min time in ms", 0, INT32_MAX, kAccessFull),
      RangeProperty(L"DecodeMaxTime", L"Decode max time in ms", 0, INT32_MAX, kAccessFull),
      InterfaceProperty(ZEV_VIDEO_EXTRA_DATA, L"Extradata", kAccessFull),
  };
};

// The null test must come first, because a string view cannot be made from a null pointer. The
// text is compared, not the address, so a caller may pass its own copy of a name.
bool IsNamed(const wchar_t* name, std::wstring_view wanted) { return name != nullptr && name == wanted; }

}  // namespace

void ZEVDecoderKOBImpl::DeclareProperties() {
  // One table serves all decoders of the process. A local static is initialised once even if two
  // threads create decoders at the same time.
  static ProcessWide<PropertyTable> table;
  SetPropertiesInfo(table->rows, std::size(table->rows));
}

// Setting the end-of-stream property makes QueryOutput drain, as Drain does, but does not call the
// engine's Drain. The flag bypasses the storage and so does not reach OnPropertyChanged from here.
ZEV_RESULT ZEVDecoderKOBImpl::SetProperty(const wchar_t* name, ZEVVariant value) {
  if (!IsNamed(name, ZEV_VIDEO_EOF)) return ZEVPropertyStorageExImpl::SetProperty(name, value);
  ZEVVariantRead(value, &m_endOfStream);
  return ZEV_OK;
}

ZEV_RESULT ZEVDecoderKOBImpl::GetProperty(const wchar_t* name, ZEVVariant* pValue) {
  if (!IsNamed(name, ZEV_VIDEO_CROP_RECT)) return ZEVPropertyStorageExImpl::GetProperty(name, pValue);
  // A rectangle that was stored through SetProperty is not what comes back. With buffer packs or
  // parsed records as input there is no parser, and the answer is ZEV_NOT_INITIALIZED.
  return m_pParser != nullptr ? m_pParser->GetProperty(name, pValue) : ZEV_NOT_INITIALIZED;
}

// The other properties are read where they are used.
void ZEVDecoderKOBImpl::OnPropertyChanged(const wchar_t* name) {
  if (IsNamed(name, ZEV_VIDEO_CODEC_ID)) {
    // Setting reads the storage, so the new value must already be there when this is called. The
    // order below matters too: UpdateDPBSize asks the parser, which has to know the new codec by
    // then, and falls back on m_codecId.
    m_codecId = Setting<ZEV_CODEC_ID>(name);
    if (m_pParser != nullptr) m_pParser->SetProperty(name, m_codecId);
    UpdateDPBSize();
  } else if (IsNamed(name, ZEV_VIDEO_EXTRA_DATA)) {
    PassExtraData();
  } else if (IsNamed(name, ZEV_VIDEO_DECODER_MVC_TYPE) && m_pDecodeEngine) {
    // Without an engine nothing is forwarded, but the value remains in the storage.
    m_pDecodeEngine->SetMVCType(Setting<ZEV_MVC_TYPE>(name));
  } else if (IsNamed(name, ZEV_VIDEO_DECODER_MPEG4_TYPE) && m_pDecodeEngine) {
    m_pDecodeEngine->SetMPEG4Type(Setting<ZEV_MPEG4_TYPE>(name));
  }
}

// Without its headers a stream would be dropped in silence, so Init or SetProperty answers for their loss.
void ZEVDecoderKOBImpl::PassExtraData() {
  const auto pExtraData = Setting<ZEVInterfacePtr>(ZEV_VIDEO_EXTRA_DATA);
  // Extra data may be set before there is a parser. It stays in the storage, where a later call
  // finds it.
  if (m_pParser == nullptr || pExtraData == nullptr) return;
  // Lack of memory is the one answer that is passed on; after any other, the caller carries on.
  if (m_pParser->SetProperty(ZEV_VIDEO_EXTRA_DATA, pExtraData.Get()) == ZEV_OUT_OF_MEMORY) throw std::bad_alloc();
}

void ZEVDecoderKOBImpl::UpdateDPBSize() {
  int32_t size = 0;
  if (m_pParser != nullptr) m_pParser->GetProperty(ZEV_VIDEO_DPB_SIZE, &size);
  // Still zero if there is no parser or it does not know the size yet, in which case the codec's
  // own figure has to do.
  if (size == 0) size = DPBSizeOfCodec(m_codecId);
  // Callers have read access only, hence the internal setter. OnPropertyChanged ignores this name,
  // so the call does not lead back here.
  SetPropertyInternal(ZEV_VIDEO_DPB_SIZE, size);
  SetEngineDPBSize(size);
}

// MVC has two views for each frame and needs a surface for both: a size of 4 becomes 8 for
// ZEV_CODEC_H264VLDMVC and stays 4 for other codecs. The property keeps the single figure. Parse
// calls this directly after the parser has taken input, without updating the property.
void ZEVDecoderKOBImpl::SetEngineDPBSize(int32_t size) {
  const int32_t views = m_codecId == ZEV_CODEC_H264VLDMVC ? 2 : 1;
  if (m_pDecodeEngine) m_pDecodeEngine->SetDPBSize(size * views);
}

}  // namespace zev
