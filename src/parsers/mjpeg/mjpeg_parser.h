// The parser engine for Motion JPEG: one record for each field of a frame, pointing into the input. The stream parser
// serialises calls.
#pragma once

#include "parsers/mjpeg/mjpeg_frame.h"
#include "parsers/parser_engine.h"

namespace zev {

class ZEVMJPEGParser final : public ZEVInterfaceImpl<ZEVVideoParserEngine> {
 public:
  explicit ZEVMJPEGParser(ZEVContext* pContext) : m_pContext(pContext) {}

  ZEV_RESULT ZEV_CALL Init(int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) override;
  ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* /*pData*/) override { return ZEV_OK; }

  // The size given to Init, whatever the frames hold; that of the first whole frame when Init left it open.
  int32_t ZEV_CALL GetWidth() override { return m_size.width; }
  int32_t ZEV_CALL GetHeight() override { return m_size.height; }
  int32_t ZEV_CALL GetDPBSize() override { return 0; }

 private:
  ZEV_RESULT HandOut(const ZEVParsedDataMJPEG& field, ZEVBuffer* pInput, ZEVData** ppOutputData);

  ZEVContextPtr m_pContext;
  ZEVSize m_size = {};
  ZEVBufferPtr m_pHeldInput;  // while its second field waits
  ZEVParsedDataMJPEG m_secondField = {};
  ZEVMJPEGFrame m_frame;
};

}  // namespace zev
