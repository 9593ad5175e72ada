// The parser engine for MPEG-2 and MPEG-1: the framework's side of mpeg2::Parser. The stream parser serialises calls.
#pragma once

#include "parsers/mpeg2/parser.h"
#include "parsers/parser_engine.h"

namespace zev {

class ZEVMPEG2Parser final : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  // The context is not counted.
  ZEVMPEG2Parser(ZEVContext* pContext, bool isMPEG2) : m_pContext(pContext), m_parser(isMPEG2) {}

  // The size comes from the sequence headers, and they come in the stream.
  ZEV_RESULT ZEV_CALL Init(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* /*pData*/) override { return ZEV_NOT_IMPLEMENTED; }
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  void ZEV_CALL Flush() override { m_parser.Flush(); }

  int32_t ZEV_CALL GetWidth() override { return m_parser.GetSize().width; }
  int32_t ZEV_CALL GetHeight() override { return m_parser.GetSize().height; }
  int32_t ZEV_CALL GetDPBSize() override { return 3; }

 private:
  ZEVContext* m_pContext;
  mpeg2::Parser m_parser;
};

}  // namespace zev
