// The parser engine for H.264 and its stereo form: the framework's side of h264::Parser. The stream parser serialises
// calls.
#pragma once

#include "parsers/h264/parser.h"
#include "parsers/parser_engine.h"

namespace zev {

class ZEVh264Parser final : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  // The context is not counted.
  ZEVh264Parser(ZEVContext* pContext, bool isMVC) : m_pContext(pContext), m_parser(isMVC) {}

  // The size comes from the stream, and nothing is allocated before the stream needs it.
  ZEV_RESULT ZEV_CALL Init(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* pData) override;

  int32_t ZEV_CALL GetWidth() override { return m_parser.GetCropRect().Width(); }
  int32_t ZEV_CALL GetHeight() override { return m_parser.GetCropRect().Height(); }
  int32_t ZEV_CALL GetDPBSize() override { return m_parser.GetDPBSize(); }
  ZEVRect ZEV_CALL GetCropRect() override { return m_parser.GetCropRect(); }

 private:
  ZEVContext* m_pContext;
  ZEVBufferPtr m_pInput;  // until the parser has used it up
  h264::Parser m_parser;
};

}  // namespace zev
