/*
 * Passes host buffers to m_parser, hands its records back, and turns exceptions into result codes.
 * An input may hold several VOPs: the call with the buffer writes the first, and while the result
 * is ZEV_REPEAT, calls with a null input fetch the others.
 */
#include "parsers/mpeg4/mpeg4_parser.h"

#include "base/check.h"
#include "parsers/host_record_output.h"
#include "parsers/mpeg4/syntax.h"

namespace zev {

using mpeg4::kTraceScope;

ZEV_RESULT ZEVMPEG4Parser::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) try {
  const ZEV_RESULT checked = CheckParseArguments(kTraceScope, pInputData, ppOutputData, m_pContext);
  if (checked != ZEV_OK) return checked;

  HostRecordOutput output(m_pContext);
  const ZEV_RESULT result = pInputData != nullptr ? m_parser.ParseVops(HostBytesOf(ZEVBufferPtr(pInputData)), output)
                                                  : m_parser.ParseNextVop(output);
  ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to create output buffer");
  if (ZEVData* pRecord = output.Detach()) *ppOutputData = pRecord;
  return result;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVMPEG4Parser::ProcessExtraData(ZEVBuffer* pData) try {
  ZEV_CHECK(pData != nullptr, ZEV_INVALID_ARG, L"ProcessExtraData() - Incorrect input data");
  ZEV_CHECK(pData->GetDataType() == ZEV_DATA_BUFFER, ZEV_NO_INTERFACE,
            L"ProcessExtraData() - No ZEVBuffer interface in input data");
  // The parser copies the bytes and reads them only with the next input, so a damaged header does
  // not show in this result.
  m_parser.SetExtraData(HostBytesOf(pData));
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
