// Locks, events and the guard that holds them, and the raising or lowering of a shared figure without a lock. Any
// thread. Failures show in the results only; nothing here traces.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/os.h"

namespace zev {

class ZEVSyncBase {
 public:
  ZEVSyncBase() = default;
  ZEVSyncBase(const ZEVSyncBase&) = delete;
  ZEVSyncBase& operator=(const ZEVSyncBase&) = delete;
  virtual ~ZEVSyncBase() = default;

  virtual bool Lock(uint32_t timeoutMs = kInfinite) noexcept = 0;
  virtual bool Unlock() noexcept = 0;
};

// Re-entrant, and deaf to the timeout. It does not wait for a thread that the exiting process has killed. Every data
// object has locks of its own, so making and ending one costs neither memory nor a kernel object.
class ZEVCriticalSection final : public ZEVSyncBase {
 public:
  ZEVCriticalSection() = default;

  bool Lock(uint32_t timeoutMs = kInfinite) noexcept override;
  bool Unlock() noexcept override;
  bool IsHeldByThisThread() const noexcept;

 private:
  SRWLOCK m_lock = SRWLOCK_INIT;
  // Only the owner writes its own id here, and only it clears it, so no other thread can ever read its own id.
  std::atomic<DWORD> m_owner = 0;
  uint32_t m_depth = 0;  // the owner's alone
};

// Locking waits for the signal; unlocking does nothing.
class ZEVEvent final : public ZEVSyncBase {
 public:
  explicit ZEVEvent(bool initialState = false, bool manualReset = false, const wchar_t* pName = nullptr) noexcept;

  bool Lock(uint32_t timeoutMs = kInfinite) noexcept override;
  bool Unlock() noexcept override;

  // False only when the wait itself failed.
  bool WaitOrTimeout(uint32_t timeoutMs) noexcept;
  bool SetEvent() noexcept;
  bool ResetEvent() noexcept;

 private:
  UniqueHandle m_event;
};

// An abandoned mutex counts as not acquired. Without a handle it never locks.
class ZEVMutex final : public ZEVSyncBase {
 public:
  explicit ZEVMutex(bool initiallyOwned = false, const wchar_t* pName = nullptr, bool openExisting = false) noexcept;

  bool Lock(uint32_t timeoutMs = kInfinite) noexcept override;
  bool Unlock() noexcept override;

 private:
  UniqueHandle m_mutex;
};

// With a maximum below 1 it never blocks.
class ZEVSemaphore final : public ZEVSyncBase {
 public:
  ZEVSemaphore(int32_t initialCount, int32_t maxCount, const wchar_t* pName = nullptr) noexcept;

  bool Lock(uint32_t timeoutMs = kInfinite) noexcept override;
  bool Unlock() noexcept override;

  // Replaces the semaphore. Nobody may be waiting on the old one.
  bool Create(int32_t initialCount, int32_t maxCount, const wchar_t* pName = nullptr) noexcept;

 private:
  UniqueHandle m_semaphore;
};

// Raise or lower a figure that other threads may change at the same time, when `value` lies beyond it.
template <typename T>
void RaiseAtomic(std::atomic<T>& figure, T value) noexcept {
  for (T seen = figure.load(); value > seen && !figure.compare_exchange_weak(seen, value);) {
    // A failed exchange has read the figure again.
  }
}

template <typename T>
void LowerAtomic(std::atomic<T>& figure, T value) noexcept {
  for (T seen = figure.load(); value < seen && !figure.compare_exchange_weak(seen, value);) {
    // A failed exchange has read the figure again.
  }
}

// Holds a lock for a scope, if it got it.
class [[nodiscard]] ZEVLock {
 public:
  explicit ZEVLock(ZEVSyncBase* pSync, uint32_t timeoutMs = kInfinite) noexcept
      : m_pHeld(pSync != nullptr && pSync->Lock(timeoutMs) ? pSync : nullptr) {}
  ZEVLock(const ZEVLock&) = delete;
  ZEVLock& operator=(const ZEVLock&) = delete;
  ~ZEVLock() {
    if (m_pHeld != nullptr) m_pHeld->Unlock();
  }

  bool IsLocked() const noexcept { return m_pHeld != nullptr; }

 private:
  ZEVSyncBase* m_pHeld;
};

// Admits a limited number of readers, or one writer: `ZEVLock lock(sync.Reader());`. Neither side is re-entrant.
class ZEVReadWriteSync {
 public:
  explicit ZEVReadWriteSync(int32_t readerSlots = 10);

  ZEVSyncBase* Reader() noexcept { return &m_readSync; }
  ZEVSyncBase* Writer() noexcept { return &m_writeSync; }

 private:
  // A reader takes one slot.
  using ReadSync = ZEVSemaphore;

  // A writer takes them all. Writers queue up first, or two of them could each get a part.
  class WriteSync final : public ZEVSyncBase {
   public:
    WriteSync(ReadSync* pSlots, int32_t slotCount) : m_pSlots(pSlots), m_slotCount(slotCount) {}

    bool Lock(uint32_t timeoutMs = kInfinite) noexcept override;
    bool Unlock() noexcept override;

   private:
    ReadSync* m_pSlots;
    int32_t m_slotCount;
    ZEVCriticalSection m_writerQueue;
  };

  ReadSync m_readSync;
  WriteSync m_writeSync;
};

}  // namespace zev
