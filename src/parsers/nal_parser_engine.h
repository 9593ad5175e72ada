// What the parser engines of H.264 and H.265 share: a parser that judges any extradata itself and takes the picture's
// size from the stream. The stream parser serialises calls.
#pragma once

#include <utility>

#include "base/check.h"
#include "parsers/parser_engine.h"

namespace zev {

template <typename Parser, const wchar_t* kTraceScope>
class ZEVNalParserEngine_T : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  // The size comes from the stream.
  ZEV_RESULT ZEV_CALL Init(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* pData) override;

  int32_t ZEV_CALL GetWidth() override { return m_parser.GetCropRect().Width(); }
  int32_t ZEV_CALL GetHeight() override { return m_parser.GetCropRect().Height(); }
  int32_t ZEV_CALL GetDPBSize() override { return m_parser.GetDPBSize(); }
  ZEVRect ZEV_CALL GetCropRect() override { return m_parser.GetCropRect(); }

 protected:
  // The context is not counted; the rest goes to the parser.
  template <typename... Arguments>
  explicit ZEVNalParserEngine_T(ZEVContext* pContext, Arguments&&... arguments)
      : m_pContext(pContext), m_parser(std::forward<Arguments>(arguments)...) {}

  ZEVContext* const m_pContext;
  Parser m_parser;
};

template <typename Parser, const wchar_t* kTraceScope>
ZEV_RESULT ZEVNalParserEngine_T<Parser, kTraceScope>::ProcessExtraData(ZEVBuffer* pData) try {
  ZEV_CHECK(pData != nullptr && pData->GetDataType() == ZEV_DATA_BUFFER, ZEV_NO_INTERFACE,
            L"ParseBuffer() - Input data is not an ZEVBuffer");
  m_parser.ReadExtraData(HostBytesOf(pData));
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
