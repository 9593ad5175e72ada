// The host buffers in which parser engines hand out their records. The parser's thread; a record may be released on
// any thread, also after its pool.
//
//   HostRecordOutput output(&m_records);
//   const ZEV_RESULT result = m_core.Parse(HostBytesOf(pInput), output);
//   ZEV_CHECK_RESULT(output.AllocationResult(), L"ParseBuffer() - Failed to create output buffer");
//   if (result == ZEV_OK || result == ZEV_REPEAT) *ppOutputData = output.Detach();
#pragma once

#include <memory>

#include "parsers/bitstream/record_output.h"
#include "zev/buffer.h"
#include "zev/context.h"

namespace zev {

// Mapping and unmapping the megabytes of a record costs more than parsing its picture, so the memory of a released
// record serves the next. Each record is a new buffer object all the same, without properties or observers.
class RecordPool {
 public:
  // The context is not counted.
  explicit RecordPool(ZEVContext* pContext);

  ZEV_RESULT Allocate(size_t size, ZEVBuffer** ppRecord);

 private:
  class Spare;
  class Loan;

  ZEVContext* m_pContext;
  std::shared_ptr<Spare> m_spare;
};

// The record of one ParseBuffer call.
class HostRecordOutput final : public RecordOutput {
 public:
  explicit HostRecordOutput(RecordPool* pPool) : m_pPool(pPool) {}

  // ZEV_OK unless the parser asked for a record and got none.
  ZEV_RESULT AllocationResult() const { return m_result; }

  // Passes the record's reference to the caller; null when the parser made none.
  [[nodiscard]] ZEVData* Detach() { return m_pRecord.Detach(); }

 private:
  void* Allocate(size_t size) override;

  RecordPool* m_pPool;
  ZEVBufferPtr m_pRecord;
  ZEV_RESULT m_result = ZEV_OK;
};

}  // namespace zev
