// The parser engine for H.265: the framework's side of h265::Parser. The stream parser serialises calls.
#pragma once

#include "parsers/h265/parser.h"
#include "parsers/nal_parser_engine.h"

namespace zev {

class ZEVh265Parser_Fast final : public ZEVNalParserEngine_T<h265::Parser, h265::kTraceScope> {
 public:
  // The context is not counted.
  explicit ZEVh265Parser_Fast(ZEVContext* pContext) : ZEVNalParserEngine_T(pContext) {}

  // Every input is one access unit, so there is never a record to repeat the call for.
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  void ZEV_CALL Flush() override { m_parser.Flush(); }
};

}  // namespace zev
