#include "parsers/parser_engine.h"

#include "parsers/mjpeg/mjpeg_parser.h"

namespace zev {

ZEVVideoParserEnginePtr CreateParser(ZEV_CODEC_ID codecId, ZEVContext* pContext) {
  switch (codecId) {
    case ZEV_CODEC_MJPEG: return ZEVMakeObject<ZEVMJPEGParser>(pContext);
    default: return nullptr;
  }
}

}  // namespace zev
