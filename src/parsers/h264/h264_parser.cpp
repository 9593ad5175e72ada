#include "parsers/h264/h264_parser.h"

#include "base/check.h"
#include "parsers/host_record_output.h"
#include "zev/video_decoder.h"

namespace zev {

using h264::kTraceScope;

ZEV_RESULT ZEVh264Parser::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) try {
  const ZEV_RESULT checked = CheckParseArguments(kTraceScope, pInputData, ppOutputData, m_pContext);
  if (checked != ZEV_OK) return checked;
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
  if (*ppOutputData != nullptr && !m_parser.IsPictureShown()) {
    ZEV_CHECK_RESULT((*ppOutputData)->SetProperty(ZEV_INPUT_NOT_SHOWN, true), L"ParseBuffer() - SetProperty failed");
  }
  return result;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
