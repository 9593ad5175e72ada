#include "zev/exports.h"

#include "base/check.h"
#include "decoder/decoder.h"
#include "parsers/stream_parser.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"Exports";

template <typename Component, typename... Args>
ZEV_RESULT Create(ZEVComponent** ppComponent, ZEVContext* pContext, Args... args) noexcept try {
  ZEV_CHECK_POINTER(ppComponent);
  *ppComponent = ZEVMakeObject<Component>(pContext, args...).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace

ZEV_RESULT ZEVCreateComponentInt(ZEVContext* pContext, int32_t codecId, ZEVComponent** ppComponent) {
  return Create<ZEVDecoderKOBImpl>(ppComponent, pContext, static_cast<ZEV_CODEC_ID>(codecId));
}

ZEV_RESULT ZEVCreateComponentVSP(ZEVContext* pContext, int32_t /*id*/, ZEVComponent** ppComponent) {
  return Create<ZEVVideoStreamParserImpl>(ppComponent, pContext);
}

}  // namespace zev
