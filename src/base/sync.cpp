#include "base/sync.h"

namespace zev {

bool ZEVCriticalSection::Lock(uint32_t /*timeoutMs*/) noexcept {
  const DWORD self = GetCurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) == self) {
    ++m_depth;
    return true;
  }
  if (!TryAcquireSRWLockExclusive(&m_lock)) {
    // The owner may be a thread that the exiting process has killed, and that will never let go.
    if (zev_is_process_terminating()) return false;
    AcquireSRWLockExclusive(&m_lock);
  }
  m_owner.store(self, std::memory_order_relaxed);
  m_depth = 1;
  return true;
}

bool ZEVCriticalSection::Unlock() noexcept {
  if (--m_depth != 0) return true;
  m_owner.store(0, std::memory_order_relaxed);
  ReleaseSRWLockExclusive(&m_lock);
  return true;
}

// Only this thread can make the comparison true, or end that.
bool ZEVCriticalSection::IsHeldByThisThread() const noexcept {
  return m_owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

ZEVEvent::ZEVEvent(bool initialState, bool manualReset, const wchar_t* pName) noexcept
    : m_event(zev_create_event(initialState, manualReset, pName)) {}

bool ZEVEvent::Lock(uint32_t timeoutMs) noexcept { return zev_wait_for_event(m_event.get(), timeoutMs); }
bool ZEVEvent::Unlock() noexcept { return true; }
bool ZEVEvent::SetEvent() noexcept { return zev_set_event(m_event.get()); }
bool ZEVEvent::ResetEvent() noexcept { return zev_reset_event(m_event.get()); }

bool ZEVEvent::WaitOrTimeout(uint32_t timeoutMs) noexcept {
  return zev_wait_for_event_timeout(m_event.get(), timeoutMs);
}

ZEVMutex::ZEVMutex(bool initiallyOwned, const wchar_t* pName, bool openExisting) noexcept
    : m_mutex(openExisting ? zev_open_mutex(pName) : zev_create_mutex(initiallyOwned, pName)) {}

bool ZEVMutex::Lock(uint32_t timeoutMs) noexcept {
  if (!m_mutex) return false;
  const DWORD outcome = WaitForSingleObject(m_mutex.get(), timeoutMs);
  // The system hands an abandoned mutex over all the same, and a caller who is told "no" would never unlock it.
  if (outcome == WAIT_ABANDONED) Unlock();
  return outcome == WAIT_OBJECT_0;
}

bool ZEVMutex::Unlock() noexcept { return m_mutex && zev_release_mutex(m_mutex.get()); }

ZEVSemaphore::ZEVSemaphore(int32_t initialCount, int32_t maxCount, const wchar_t* pName) noexcept
    : m_semaphore(zev_create_semaphore(initialCount, maxCount, pName)) {}

bool ZEVSemaphore::Lock(uint32_t timeoutMs) noexcept { return zev_wait_for_semaphore(m_semaphore.get(), timeoutMs); }
bool ZEVSemaphore::Unlock() noexcept { return zev_release_semaphore(m_semaphore.get(), 1, nullptr); }

bool ZEVSemaphore::Create(int32_t initialCount, int32_t maxCount, const wchar_t* pName) noexcept {
  m_semaphore.reset();  // first, or the same name would open the old semaphore with its old counts
  m_semaphore.reset(zev_create_semaphore(initialCount, maxCount, pName));
  return true;
}

ZEVReadWriteSync::ZEVReadWriteSync(int32_t readerSlots)
    : m_readSync(readerSlots, readerSlots), m_writeSync(&m_readSync, readerSlots) {}

bool ZEVReadWriteSync::WriteSync::Lock(uint32_t timeoutMs) noexcept {
  if (!m_writerQueue.Lock(timeoutMs)) return false;
  for (int32_t i = 0; i < m_slotCount; ++i) m_pSlots->Lock();
  return true;
}

bool ZEVReadWriteSync::WriteSync::Unlock() noexcept {
  for (int32_t i = 0; i < m_slotCount; ++i) m_pSlots->Unlock();
  return m_writerQueue.Unlock();
}

}  // namespace zev
