/*
 * Chooses the parser engine for a codec and holds the argument checks that engines share.
 * CreateParser only constructs the engine; the stream parser then calls its Init, and passes
 * extradata after that.
 */
#include "parsers/parser_engine.h"

#include "base/check.h"
#include "parsers/h264/h264_parser.h"
#include "parsers/h265/h265_parser.h"
#include "parsers/mjpeg/mjpeg_parser.h"
#include "parsers/mpeg2/mpeg2_parser.h"
#include "parsers/mpeg4/mpeg4_parser.h"
#include "parsers/vc1/vc1_parser.h"

namespace zev {

ZEVVideoParserEnginePtr CreateParser(ZEV_CODEC_ID codecId, ZEVContext* pContext) {
  switch (codecId) {
    // MPEG-1 and MPEG-2 share one class, told apart by the flag, as do H.264 and its MVC variant
    // below.
    case ZEV_CODEC_MPEG1: return ZEVMakeObject<ZEVMPEG2Parser>(pContext, /*isMPEG2=*/false);
    case ZEV_CODEC_MPEG2: return ZEVMakeObject<ZEVMPEG2Parser>(pContext, /*isMPEG2=*/true);
    case ZEV_CODEC_MPEG4: return ZEVMakeObject<ZEVMPEG4Parser>(pContext);
    case ZEV_CODEC_H264: return ZEVMakeObject<ZEVh264Parser>(pContext, /*isMVC=*/false);
    case ZEV_CODEC_H264VLDMVC: return ZEVMakeObject<ZEVh264Parser>(pContext, /*isMVC=*/true);
    case ZEV_CODEC_H265: return ZEVMakeObject<ZEVh265Parser_Fast>(pContext);
    case ZEV_CODEC_MJPEG: return ZEVMakeObject<ZEVMJPEGParser>(pContext);
    case ZEV_CODEC_WMV3: return ZEVMakeObject<WMVParser>(pContext);
    case ZEV_CODEC_VC1: return ZEVMakeObject<ZEVVC1Parser>(pContext);
    // Also reached while the codec id is still ZEV_CODEC_UNKNOWN; the stream parser's Init answers
    // null with ZEV_CODEC_NOT_SUPPORTED.
    default: return nullptr;
  }
}

ZEV_RESULT CheckParseArguments(const wchar_t* scope, ZEVData* pInputData, ZEVData** ppOutputData,
                               ZEVContext* pContext) {
  // The check macros pick up the scope by this name, so the local must keep it.
  const wchar_t* const kTraceScope = scope;
  ZEV_CHECK(ppOutputData != nullptr, ZEV_INVALID_ARG, L"ParseBuffer() - Incorrect output data");
  // Null is let through because it asks for the successor after ZEV_REPEAT; testing it first also
  // keeps GetDataType from being called on null.
  ZEV_CHECK(pInputData == nullptr || pInputData->GetDataType() == ZEV_DATA_BUFFER, ZEV_NO_INTERFACE,
            L"ParseBuffer() - No ZEVBuffer interface in input data");
  ZEV_CHECK(pContext != nullptr, ZEV_INVALID_ARG, L"ParseBuffer() - ZEVContext is not set");
  return ZEV_OK;
}

}  // namespace zev
