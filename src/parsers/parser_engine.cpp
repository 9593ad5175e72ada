#include "parsers/parser_engine.h"

#include "parsers/h264/h264_parser.h"
#include "parsers/mjpeg/mjpeg_parser.h"
#include "parsers/vc1/vc1_parser.h"

namespace zev {

ZEVVideoParserEnginePtr CreateParser(ZEV_CODEC_ID codecId, ZEVContext* pContext) {
  switch (codecId) {
    case ZEV_CODEC_H264: return ZEVMakeObject<ZEVh264Parser>(pContext, /*isMVC=*/false);
    case ZEV_CODEC_H264VLDMVC: return ZEVMakeObject<ZEVh264Parser>(pContext, /*isMVC=*/true);
    case ZEV_CODEC_MJPEG: return ZEVMakeObject<ZEVMJPEGParser>(pContext);
    case ZEV_CODEC_WMV3: return ZEVMakeObject<WMVParser>(pContext);
    case ZEV_CODEC_VC1: return ZEVMakeObject<ZEVVC1Parser>(pContext);
    default: return nullptr;
  }
}

}  // namespace zev
