/*
 * Checks the host's arguments, lets m_parser write at most one record into a HostRecordOutput, and
 * turns exceptions into result codes.
 */
#include "parsers/mpeg2/mpeg2_parser.h"

#include "base/check.h"
#include "parsers/host_record_output.h"

namespace zev {

using mpeg2::kTraceScope;

ZEV_RESULT ZEVMPEG2Parser::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) try {
  ZEV_CHECK(pInputData != nullptr, ZEV_INVALID_ARG, L"ParseBuffer() - Incorrect input data");
  const ZEV_RESULT checked = CheckParseArguments(kTraceScope, pInputData, ppOutputData, m_pContext);
  if (checked != ZEV_OK) return checked;

  HostRecordOutput output(m_pContext);
  const ZEV_RESULT result = m_parser.ParsePicture(HostBytesOf(ZEVBufferPtr(pInputData)), output);
  ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to create output buffer");
  // An input that yields no record still returns ZEV_OK, so the output pointer is set only when
  // there is one.
  if (ZEVData* pRecord = output.Detach()) *ppOutputData = pRecord;
  return result;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
