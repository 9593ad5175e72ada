// The parser engine for H.264 and its stereo form: the framework's side of h264::Parser. The stream parser serialises
// calls.
#pragma once

#include "parsers/h264/diagnostics.h"
#include "parsers/h264/parser.h"
#include "parsers/nal_parser_engine.h"

namespace zev {

class ZEVh264Parser final : public ZEVNalParserEngine_T<h264::Parser, h264::kTraceScope> {
 public:
  // The context is not counted. Nothing is allocated before the stream needs it.
  ZEVh264Parser(ZEVContext* pContext, bool isMVC) : ZEVNalParserEngine_T(pContext, isMVC) {}

  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  void ZEV_CALL Flush() override { m_parser.Flush(); }

 private:
  ZEVBufferPtr m_pInput;  // until the parser has used it up
};

}  // namespace zev
