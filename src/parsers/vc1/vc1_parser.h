// The parser engines for WMV3 and VC-1: the framework's side of vc1::Wmv3Parser and vc1::StartCodeParser. The stream
// parser serialises calls.
#pragma once

#include "parsers/parser_engine.h"
#include "parsers/vc1/start_code_parser.h"
#include "parsers/vc1/wmv3_parser.h"

namespace zev {

template <typename Parser>
class ZEVVC1FamilyParser_T final : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  // The context is not counted.
  explicit ZEVVC1FamilyParser_T(ZEVContext* pContext) : m_pContext(pContext) {}

  ZEV_RESULT ZEV_CALL Init(int32_t width, int32_t height) override;
  // ZEV_FAIL when there is no record to hand out, unless the input's pictures were all left out.
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* pData) override;
  void ZEV_CALL Flush() override { m_parser.Flush(); }

  int32_t ZEV_CALL GetWidth() override { return m_parser.GetSize().width; }
  int32_t ZEV_CALL GetHeight() override { return m_parser.GetSize().height; }
  int32_t ZEV_CALL GetDPBSize() override { return kDPBSize; }

 private:
  static constexpr const wchar_t* kTraceScope = Parser::kTraceScope;
  static constexpr int32_t kDPBSize = 4;

  ZEVContext* m_pContext;
  ZEVBufferPtr m_pInput;  // while queued pictures point into it
  Parser m_parser;
};

using WMVParser = ZEVVC1FamilyParser_T<vc1::Wmv3Parser>;
using ZEVVC1Parser = ZEVVC1FamilyParser_T<vc1::StartCodeParser>;

}  // namespace zev
