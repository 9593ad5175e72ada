#include "parsers/parser_engine.h"

#include "parsers/h264/h264_parser.h"
#include "parsers/mjpeg/mjpeg_parser.h"

namespace zev {

ZEVVideoParserEnginePtr CreateParser(ZEV_CODEC_ID codecId, ZEVContext* pContext) {
  switch (codecId) {
    case ZEV_CODEC_H264: return ZEVMakeObject<ZEVh264Parser>(pContext, /*isMVC=*/false);
    case ZEV_CODEC_H264VLDMVC: return ZEVMakeObject<ZEVh264Parser>(pContext, /*isMVC=*/true);
    case ZEV_CODEC_MJPEG: return ZEVMakeObject<ZEVMJPEGParser>(pContext);
    default: return nullptr;
  }
}

}  // namespace zev
