// The parser engine for MPEG-4 Part 2: the framework's side of mpeg4::Parser. The stream parser serialises calls.
#pragma once

#include "parsers/mpeg4/parser.h"
#include "parsers/parser_engine.h"

namespace zev {

class ZEVMPEG4Parser final : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  // The context is not counted.
  explicit ZEVMPEG4Parser(ZEVContext* pContext) : m_pContext(pContext) {}

  // The size comes from the VOL header.
  ZEV_RESULT ZEV_CALL Init(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* pData) override;
  void ZEV_CALL Flush() override { m_parser.Flush(); }

  int32_t ZEV_CALL GetWidth() override { return m_parser.GetSize().width; }
  int32_t ZEV_CALL GetHeight() override { return m_parser.GetSize().height; }
  int32_t ZEV_CALL GetDPBSize() override { return 4; }

 private:
  ZEVContext* m_pContext;
  mpeg4::Parser m_parser;
};

}  // namespace zev
