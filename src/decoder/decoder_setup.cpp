/*
 * Takes the decoder from its settings to a driver's decoder and back. Init makes the engine, then
 * a converter where one is needed, then the parser, and ends in InitContext, which creates the
 * driver's decoder only when the size is known. With an open size Init still succeeds, and the
 * Reinit that brings the size completes it. Terminate opens the size again. The steps share m_size
 * and the property store: settings are read from the properties at the moment they are handed on,
 * and m_size decides which path Reinit takes.
 */
#include "base/check.h"
#include "base/os.h"
#include "base/performance_scopes.h"
#include "decoder/component_loader.h"
#include "decoder/d3d11/decode_engine_dx11.h"
#include "decoder/decoder.h"
#include "decoder/dxva2/decode_engine_dxva2.h"
#include "parsers/stream_parser.h"

namespace zev {
namespace {

// Surfaces beyond the decoded picture buffer: for the picture being decoded and for those that the consumer holds.
constexpr int32_t kSpareSurfaces = 5;

// Codecs without a case, such as MPEG-1 and WMV3, give null, which goes on to SetInputFileName as
// it is.
const wchar_t* DumpExtensionOf(ZEV_CODEC_ID codecId) {
  switch (codecId) {
    case ZEV_CODEC_MPEG2: return L"mpeg2";
    case ZEV_CODEC_MPEG4: return L"h263";
    case ZEV_CODEC_H264:
    case ZEV_CODEC_H264VLDMVC:
    case ZEV_CODEC_H264_SVC: return L"h264";
    case ZEV_CODEC_H265: return L"hevc";
    case ZEV_CODEC_VC1: return L"vc1";
    case ZEV_CODEC_MJPEG: return L"mjpeg";
    default: return nullptr;
  }
}

}  // namespace

ZEVDecoderKOBImpl::ZEVDecoderKOBImpl(ZEVContext* pContext, ZEV_CODEC_ID codecId)
    : m_pContext(pContext), m_pParser(ZEVMakeObject<ZEVVideoStreamParserImpl>(pContext)), m_codecId(codecId) {
  DeclareProperties();
  SetProperty(ZEV_VIDEO_CODEC_ID, codecId);
}

ZEV_RESULT ZEVDecoderKOBImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVComponent, ZEVPropertyStorage, ZEVPropertyStorageEx, ZEVDecoderCaps,
                            ZEVComponentCapsPrivate, ZEVDump>(this, iid, ppInterface);
}

ZEV_RESULT ZEVDecoderKOBImpl::SetOutputDataCallback(ZEVOutputDataCallback* pCallback) {
  // Kept as well as passed on, because each Init makes a new engine and hands it this pointer. The
  // callback may therefore be set before or after Init.
  m_pOutputDataCallback = pCallback;
  if (m_pDecodeEngine) m_pDecodeEngine->SetOutputDataCallback(pCallback);
  return ZEV_OK;
}

ZEV_RESULT ZEVDecoderKOBImpl::Init(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) try {
  const ZEVPerformanceParentScope span(kEventName, -1);
  const ZEVPerformanceEventScope event("Init", kEventName);
  // Cleared before anything can fail, so that an early return or an exception below cannot leave
  // the flag of a former Init standing.
  m_initialized = false;
  m_clock.Clear();
  SetSize({width, height});

  // The format argument carries two meanings: two of its values name a kind of input instead of a
  // surface format. For these, as for an unknown format, the output is NV12. YUY2, for example,
  // keeps the parser and becomes m_format itself.
  const bool packs = format == ZEV_DECODER_INPUT_BUFFER_PACKS;
  const bool parsedInput = packs || format == ZEV_DECODER_INPUT_PARSED_RECORDS;
  m_format = format == ZEV_SURFACE_UNKNOWN || parsedInput ? ZEV_SURFACE_NV12 : format;

  // The engine has to exist before InitConverter, which asks it for the memory type.
  m_pDecodeEngine = CreateEngine();
  ZEV_CHECK(m_pDecodeEngine != nullptr, ZEV_FAIL, L"Init() - No HW Engine is found");
  m_pDecodeEngine->SetOutputDataCallback(m_pOutputDataCallback);
  m_pDecodeEngine->SetInputMode(packs ? dxva::InputMode::BufferPacks : dxva::InputMode::ParsedRecords);
  if (const ZEV_RESULT result = InitConverter(); result != ZEV_OK) return result;

  if (parsedInput) {
    // Input that is already parsed needs no parser. InitContext takes the null as a sign that the
    // size must come from the caller.
    m_pParser = nullptr;
  } else {
    ZEV_CHECK_RESULT(InitParser(), L"Init() - Parser Init Failed");
  }

  SetInputFileName(m_size.width, m_size.height, ZEV_SURFACE_UNKNOWN, DumpExtensionOf(m_codecId));
  SetOutputFileName(m_size.width, m_size.height, m_format, nullptr);

  const ZEV_RESULT result = InitContext();
  // InitContext also answers ZEV_OK when it has put off its work for an open size, so this flag
  // does not prove that a driver's decoder exists. Reinit tests the size as well for that reason.
  m_initialized = result == ZEV_OK;
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDecoderKOBImpl::Reinit(int32_t width, int32_t height) try {
  ZEV_CHECK(m_pDecodeEngine != nullptr, ZEV_NOT_INITIALIZED, L"Reinit() - Not initialized");
  // While the size is open there is no driver's decoder yet: this size finishes what Init put off.
  if (m_initialized && !IsSizeKnown()) {
    const ZEV_RESULT result = InitContext({width, height});
    if (result == ZEV_OK) TellParserTheSize();
    return result;
  }
  // A known size only changes: the engine keeps its settings and is asked to adapt. A 0 leaves
  // that dimension alone, so Reinit(0, 720) on 1280 x 1080 asks for 1280 x 720.
  SetSize({width, height});
  const ZEV_RESULT result = ReinitContext();
  if (result == ZEV_OK) TellParserTheSize();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDecoderKOBImpl::Terminate() {
  m_initialized = false;
  m_endOfStream = false;
  // Assigned directly, because SetSize would ignore the zeros. Without this, an Init with an open
  // size would take over the size of the stream before.
  m_size = {};
  m_clock.Clear();
  // Only the driver's decoder goes; the engine object stays until the next Init replaces it.
  if (m_pDecodeEngine) m_pDecodeEngine->ReleaseDecoder();
  if (m_pParser != nullptr) {
    m_pParser->Terminate();
    SetProperty(ZEV_VIDEO_EXTRA_DATA, ZEVInterfacePtr().Get());
  }
  return ZEV_OK;
}

// A 0 keeps the old value.
void ZEVDecoderKOBImpl::SetSize(ZEVSize size) {
  if (size.width != 0) m_size.width = size.width;
  if (size.height != 0) m_size.height = size.height;
  SetPropertyInternal(ZEV_VIDEO_DECODER_CURRENT_SIZE, m_size);
}

// A device that the context cannot create shows when the engine asks for it.
std::unique_ptr<ZEVDecodeEngine> ZEVDecoderKOBImpl::CreateEngine() {
  // Init turns this null into ZEV_FAIL.
  if (m_pContext == nullptr) return nullptr;
  const auto type = Setting<ZEV_DECODER_ENGINE_TYPE>(ZEV_VIDEO_DECODER_ENGINE_TYPE);
  const bool hasDX11 = m_pContext->GetDX11(ZEV_DX11_0) != nullptr;
  // The Direct3D 11 of Windows 7 has no video interfaces.
  if (type == ZEV_ENGINE_DX11 || (type == ZEV_ENGINE_AUTO && hasDX11 && zev_get_os_version() != ZEV_OS_WINDOWS_7)) {
    // Only an explicit request for Direct3D 11 gets here without a device, and it does so on
    // Windows 7 too. The automatic choice never creates one: it uses Direct3D 11 only when the
    // context already has it, and otherwise falls through to DXVA2.
    if (!hasDX11) m_pContext->InitDX11(nullptr, ZEV_DX11_0);
    return std::make_unique<ZEVDecodeEngineImplDX11>(m_pContext);
  }
  if (m_pContext->GetDX9(ZEV_DX9) == nullptr) m_pContext->InitDX9(nullptr);
  return std::make_unique<ZEVDecodeEngineImplDXVA2>(m_pContext);
}

// A null converter means that the pictures go out unconverted, and ApplyStreamSettings tests for
// it. It is reset first so that none survives from an Init with another format.
ZEV_RESULT ZEVDecoderKOBImpl::InitConverter() {
  m_pConverter = nullptr;
  if (m_format == ZEV_SURFACE_NV12 || m_codecId == ZEV_CODEC_MJPEG) return ZEV_OK;
  ZEV_CHECK_RESULT(ZEVCreateComponent(m_pContext, L"ZEVVideoConverter", m_pConverter.Receive()),
                   L"Init() - m_pContext->CreateComponent failed");
  ZEV_CHECK(m_pConverter != nullptr, ZEV_FAIL);
  m_pConverter->SetProperty(L"OutputFormat", m_format);
  m_pConverter->SetProperty(L"MemoryType", m_pDecodeEngine->GetMemoryType());
  ZEV_CHECK_RESULT(m_pConverter->Init(ZEV_SURFACE_NV12, m_size.width, m_size.height),
                   L"Init() - m_pConverter->Init failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDecoderKOBImpl::InitParser() {
  // An earlier Init with parsed input has dropped the parser.
  if (m_pParser == nullptr) m_pParser = ZEVMakeObject<ZEVVideoStreamParserImpl>(m_pContext.Get());
  m_pParser->SetProperty(ZEV_VIDEO_CODEC_ID, m_codecId);
  PassExtraData();
  const ZEV_RESULT result = m_pParser->Init(m_format, m_size.width, m_size.height);
  // Comes before InitContext, which derives the surface pool from ZEV_VIDEO_DPB_SIZE.
  if (result == ZEV_OK) UpdateDPBSize();
  return result;
}

// For a size that was open. On a failure it is open again, so that one damaged header, or one size that the driver
// refuses, does not end the stream.
ZEV_RESULT ZEVDecoderKOBImpl::InitContext(ZEVSize size) {
  SetSize(size);
  const ZEV_RESULT result = InitContext();
  if (result != ZEV_OK) {
    m_size = {};
    TellParserTheSize();
  }
  return result;
}

// Creates the driver's decoder and the surfaces, once the size is known.
ZEV_RESULT ZEVDecoderKOBImpl::InitContext() {
  // An open size can still be found by a parser, so with one this is a success that creates
  // nothing. Without a parser it is the caller's error.
  if (!IsSizeKnown()) return m_pParser != nullptr ? ZEV_OK : ZEV_INVALID_ARG;

  // Read here and not at the start of Init, so that properties changed before a late size arrives
  // still count.
  m_pDecodeEngine->SetMVCType(Setting<ZEV_MVC_TYPE>(ZEV_VIDEO_DECODER_MVC_TYPE));
  m_pDecodeEngine->SetMPEG4Type(Setting<ZEV_MPEG4_TYPE>(ZEV_VIDEO_DECODER_MPEG4_TYPE));
  m_pDecodeEngine->SetReorderMode(Setting<ZEV_REORDER_MODE>(ZEV_VIDEO_DECODER_REORDER_MODE));
  m_clock.SetMode(Setting<ZEV_TIMESTAMP_MODE>(ZEV_VIDEO_DECODER_TIMESTAMP_MODE));

  auto poolSize = Setting<int32_t>(ZEV_VIDEO_DECODER_SURFACE_POOL_SIZE);
  // A 0 asks for a derived pool: a picture buffer of 4 gives 4 + 5 = 9 surfaces. Any other value
  // is the caller's and is used without adding the spares.
  if (poolSize == 0) {
    poolSize = Setting<int32_t>(ZEV_VIDEO_DPB_SIZE) + kSpareSurfaces;
    SetPropertyInternal(ZEV_VIDEO_DECODER_SURFACE_POOL_SIZE, poolSize);
  }
  const bool adaptive = Setting<bool>(ZEV_VIDEO_DECODER_ADAPTIVE_RESOLUTION_CHANGE);
  const ZEV_RESULT result = m_pDecodeEngine->InitDecoder({
      .codecId = m_codecId,
      .size = m_size,
      .allocatedSize = adaptive ? Setting<ZEVSize>(ZEV_VIDEO_DECODER_ALLOC_SIZE) : ZEVSize{},
      .poolSize = poolSize,
      .format = m_format == ZEV_SURFACE_YUY2 ? ZEV_SURFACE_YUY2 : ZEV_SURFACE_NV12,
  });
  if (result != ZEV_OK) return result;

  // The extradata knows the size better than the caller, and may need more room than the caller asked for.
  if (const ZEVSize parsed = ParserSize(); parsed.width > 0 && parsed.height > 0) {
    // One larger dimension is enough. If the caller said 1280 x 720 and the extradata says 1920 x
    // 1080, the decoder just made is reinitialized, and ReinitContext applies the stream settings
    // itself. If the parsed size is smaller, m_size takes it and the decoder stays as it was made.
    const bool larger = parsed.width > m_size.width || parsed.height > m_size.height;
    m_size = parsed;
    if (larger) return ReinitContext();
  }
  ApplyStreamSettings();
  return ZEV_OK;
}

ZEV_RESULT ZEVDecoderKOBImpl::ReinitContext() {
  const ZEV_RESULT result = m_pDecodeEngine->ReinitDecoder(m_size);
  if (result == ZEV_OK) ApplyStreamSettings();
  return result;
}

// Runs after m_size is final, since the colour profile follows the height: 720 gives 0 and 1080
// gives 1. A reinitialization repeats it because the new height may lie on the other side of the
// limit.
void ZEVDecoderKOBImpl::ApplyStreamSettings() {
  constexpr int32_t kHighDefinitionHeight = 780;
  m_clock.SetFrameRate(Setting<double>(ZEV_VIDEO_DECODER_FRAME_RATE));
  if (m_pConverter == nullptr) return;
  m_pConverter->SetProperty(L"ColorProfile", m_size.height >= kHighDefinitionHeight ? 1 : 0);
}

// The MJPEG parser reports the size that its Init was given, so an old one would read as a change of resolution.
void ZEVDecoderKOBImpl::TellParserTheSize() {
  if (m_codecId == ZEV_CODEC_MJPEG && m_pParser != nullptr) m_pParser->Init(m_format, m_size.width, m_size.height);
}

// 0 while the parser does not know it.
ZEVSize ZEVDecoderKOBImpl::ParserSize() {
  ZEVSize size = {};
  // Without a parser the size stays 0 x 0, and InitContext then keeps the caller's.
  if (m_pParser != nullptr) {
    m_pParser->GetProperty(ZEV_VIDEO_PARSER_WIDTH, &size.width);
    m_pParser->GetProperty(ZEV_VIDEO_PARSER_HEIGHT, &size.height);
  }
  return size;
}

}  // namespace zev
