#include "parsers/h264/h264_parser.h"

#include "base/check.h"
#include "parsers/h264/diagnostics.h"
#include "parsers/host_record_output.h"
#include "zev/video_decoder.h"

namespace zev {

using h264::kTraceScope;

ZEV_RESULT ZEVh264Parser::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) try {
  ZEV_CHECK(ppOutputData != nullptr, ZEV_INVALID_ARG, L"ParseBuffer() - Incorrect output data");
  ZEV_CHECK(m_pContext != nullptr, ZEV_INVALID_ARG, L"ParseBuffer() - ZEVContext is not set");
  *ppOutputData = nullptr;
  if (pInputData != nullptr) {
    m_pInput = ZEVBufferPtr(pInputData);
    m_parser.SetInput(HostBytesOf(m_pInput.Get()), pInputData->HasProperty(ZEV_INPUT_EXCESS_HEADER_ELIMINATION));
  }

  HostRecordOutput output(m_pContext);
  const ZEV_RESULT result = m_parser.ParsePicture(output);
  ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to allocate ouput buffer");
  if (result == ZEV_OK) m_pInput = nullptr;
  *ppOutputData = output.Detach();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVh264Parser::ProcessExtraData(ZEVBuffer* pData) try {
  ZEV_CHECK(pData != nullptr && pData->GetDataType() == ZEV_DATA_BUFFER, ZEV_NO_INTERFACE,
            L"ParseBuffer() - Input data is not an ZEVBuffer");
  m_parser.ReadExtraData(HostBytesOf(pData));
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
