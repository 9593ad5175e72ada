// The parser engine for H.265: the framework's side of h265::Parser. The stream parser serialises calls.
#pragma once

#include "parsers/h265/parser.h"
#include "parsers/parser_engine.h"

namespace zev {

class ZEVh265Parser_Fast final : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  // The context is not counted.
  explicit ZEVh265Parser_Fast(ZEVContext* pContext) : m_pContext(pContext) {}

  // The size comes from the stream.
  ZEV_RESULT ZEV_CALL Init(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  // Every input is one access unit, so there is never a record to repeat the call for.
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* pData) override;

  int32_t ZEV_CALL GetWidth() override { return m_parser.GetCropRect().Width(); }
  int32_t ZEV_CALL GetHeight() override { return m_parser.GetCropRect().Height(); }
  int32_t ZEV_CALL GetDPBSize() override { return m_parser.GetDPBSize(); }
  ZEVRect ZEV_CALL GetCropRect() override { return m_parser.GetCropRect(); }
  void ZEV_CALL Flush() override { m_parser.Flush(); }

 private:
  ZEVContext* m_pContext;
  h265::Parser m_parser;
};

}  // namespace zev
