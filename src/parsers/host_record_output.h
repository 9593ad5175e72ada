// The record of one ParseBuffer call, in a host buffer of the context. The parser's thread.
//
//   HostRecordOutput output(m_pContext);
//   const ZEV_RESULT result = m_core.Parse(HostBytesOf(pInput), output);
//   ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to create output buffer");
//   if (result == ZEV_OK || result == ZEV_REPEAT) *ppOutputData = output.Detach();
#pragma once

#include "parsers/bitstream/record_output.h"
#include "zev/buffer.h"
#include "zev/context.h"

namespace zev {

class HostRecordOutput final : public RecordOutput {
 public:
  explicit HostRecordOutput(ZEVContext* pContext) : m_pContext(pContext) {}

  // ZEV_OK unless the parser asked for a record and got none.
  ZEV_RESULT AllocationResult() const { return m_result; }

  // Passes the record's reference to the caller; null when the parser made none.
  [[nodiscard]] ZEVData* Detach() { return m_pRecord.Detach(); }

 private:
  // Cheap even for megabytes: the host device reuses the large blocks that were released last.
  void* Allocate(size_t size) override {
    m_result = m_pContext->AllocBuffer(ZEV_MEMORY_HOST, size, m_pRecord.Receive());
    return m_result == ZEV_OK ? m_pRecord->GetNative() : nullptr;
  }

  ZEVContext* m_pContext;
  ZEVBufferPtr m_pRecord;
  ZEV_RESULT m_result = ZEV_OK;
};

}  // namespace zev
