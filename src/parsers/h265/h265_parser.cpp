/*
 * Passes one access unit to m_parser and its record to the caller, turning exceptions into result
 * codes.
 */
#include "parsers/h265/h265_parser.h"

#include "base/check.h"
#include "parsers/host_record_output.h"

namespace zev {

using h265::kTraceScope;

ZEV_RESULT ZEVh265Parser_Fast::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) try {
  const ZEV_RESULT checked = CheckParseArguments(kTraceScope, pInputData, ppOutputData, m_pContext);
  if (checked != ZEV_OK) return checked;
  *ppOutputData = nullptr;

  const ZEVBufferPtr pInput(pInputData);
  HostRecordOutput output(m_pContext);
  const ZEV_RESULT result = m_parser.ParseAccessUnit(HostBytesOf(pInput.Get()), output);
  // The allocation is looked at before the record is detached, and its failure goes ahead of the
  // parser's own result.
  ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to allocate output buffer");
  *ppOutputData = output.Detach();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
