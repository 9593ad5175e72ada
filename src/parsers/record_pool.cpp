#include "parsers/record_pool.h"

#include <utility>

#include "base/sync.h"

namespace zev {

// The memory of the record that was released last. A consumer that holds several at a time pays for the others.
class RecordPool::Spare {
 public:
  ZEVBufferPtr Exchange(ZEVBufferPtr pMemory) {
    ZEVLock lock(&m_lock);
    return std::exchange(m_pMemory, std::move(pMemory));
  }

 private:
  ZEVCriticalSection m_lock;
  ZEVBufferPtr m_pMemory;
};

// Keeps a record's memory until the record lets go of it, and then deletes itself.
class RecordPool::Loan final : public ZEVBufferObserver {
 public:
  Loan(ZEVBufferPtr pMemory, std::shared_ptr<Spare> spare) : m_pMemory(std::move(pMemory)), m_spare(std::move(spare)) {}

  void ZEV_CALL OnBufferMemoryReleased(ZEVBuffer* pBuffer) override {
    const std::unique_ptr<Loan> self(this);
    pBuffer->RemoveObserver(this);  // a converted buffer would tell us again at its end
    m_spare->Exchange(std::move(m_pMemory));
  }

 private:
  ZEVBufferPtr m_pMemory;
  std::shared_ptr<Spare> m_spare;
};

RecordPool::RecordPool(ZEVContext* pContext) : m_pContext(pContext), m_spare(std::make_shared<Spare>()) {}

ZEV_RESULT RecordPool::Allocate(size_t size, ZEVBuffer** ppRecord) {
  ZEVBufferPtr pMemory = m_spare->Exchange(nullptr);
  if (pMemory == nullptr || pMemory->GetSize() != size) {
    const ZEV_RESULT result = m_pContext->AllocBuffer(ZEV_MEMORY_HOST, size, pMemory.Receive());
    if (result != ZEV_OK) return result;
  }
  auto loan = std::make_unique<Loan>(pMemory, m_spare);
  const ZEV_RESULT result = m_pContext->CreateBufferFromHostNative(pMemory->GetNative(), size, ppRecord, loan.get());
  if (result == ZEV_OK) static_cast<void>(loan.release());
  return result;
}

void* HostRecordOutput::Allocate(size_t size) {
  m_result = m_pPool->Allocate(size, m_pRecord.Receive());
  return m_result == ZEV_OK ? m_pRecord->GetNative() : nullptr;
}

}  // namespace zev
