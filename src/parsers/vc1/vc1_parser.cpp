/*
 * Joins the framework's buffers to a stream parser. ParseBuffer with an input refills the queue
 * and hands out the first record; while it answers ZEV_REPEAT, calls with a null input fetch the
 * others. The input is held as long as queued pictures point into it. Exceptions end here as
 * result codes.
 */
#include "parsers/vc1/vc1_parser.h"

#include "base/check.h"
#include "parsers/host_record_output.h"

namespace zev {

template <typename Parser>
ZEV_RESULT ZEVVC1FamilyParser_T<Parser>::Init(int32_t width, int32_t height) {
  m_parser.SetContainerSize({width, height});
  return ZEV_OK;
}

template <typename Parser>
ZEV_RESULT ZEVVC1FamilyParser_T<Parser>::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) try {
  ZEV_RESULT result = CheckParseArguments(kTraceScope, pInputData, ppOutputData, m_pContext);
  if (result != ZEV_OK) return result;
  if (pInputData != nullptr) {
    // Bytes that cannot be seen must not pass for an empty frame, which is a skipped picture.
    ZEV_CHECK(pInputData->GetMemoryType() == ZEV_MEMORY_HOST, ZEV_INVALID_ARG);
    // Held before parsing, since the queue stores views of these bytes.
    m_pInput = ZEVBufferPtr(pInputData);
    result = m_parser.ParseInput(HostBytesOf(m_pInput));
  }

  HostRecordOutput output(m_pContext);
  if (result == ZEV_OK) result = m_parser.Records().Pop(output);
  // A failed parse leaves no left-out mark, so its ZEV_FAIL survives. So does that of a null
  // input, which tells the caller that the queue is drained.
  if (result == ZEV_FAIL && pInputData != nullptr && m_parser.Records().HasLeftOut()) result = ZEV_OK;
  if (m_parser.Records().IsEmpty()) m_pInput = nullptr;
  ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to create output buffer");
  if (result == ZEV_OK || result == ZEV_REPEAT) *ppOutputData = output.Detach();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

template <typename Parser>
ZEV_RESULT ZEVVC1FamilyParser_T<Parser>::ProcessExtraData(ZEVBuffer* pData) try {
  ZEV_CHECK(pData != nullptr, ZEV_INVALID_ARG, L"ProcessExtraData() - Incorrect input data");
  ZEV_CHECK(pData->GetDataType() == ZEV_DATA_BUFFER, ZEV_NO_INTERFACE,
            L"ProcessExtraData() - No ZEVBuffer interface in input data");
  m_parser.ReadExtraData(HostBytesOf(pData));
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

template class ZEVVC1FamilyParser_T<vc1::Wmv3Parser>;
template class ZEVVC1FamilyParser_T<vc1::StartCodeParser>;

}  // namespace zev
