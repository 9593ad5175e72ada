// A list of observers, which it does not own. Any thread; notifications run on the caller's thread, outside the lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "base/sync.h"

namespace zev {

template <typename Observer>
class ZEVObservableImpl {
 public:
  ZEVObservableImpl() = default;
  // Adding that many observers cannot fail.
  explicit ZEVObservableImpl(size_t room) { m_observers.reserve(room); }
  virtual ~ZEVObservableImpl() = default;

  // Null and an observer already in the list are ignored. False when memory ran out.
  bool AddObserver(Observer* pObserver) noexcept try {
    const ZEVLock lock(&m_observerLock);
    if (pObserver != nullptr && std::ranges::find(m_observers, pObserver, &Entry::pObserver) == m_observers.end()) {
      m_observers.push_back({pObserver, ++m_lastSerial});
      m_observerCount = m_observers.size();
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }

  // A call that another thread is about to make may still arrive.
  void RemoveObserver(Observer* pObserver) noexcept {
    const ZEVLock lock(&m_observerLock);
    std::erase_if(m_observers, [pObserver](const Entry& entry) { return entry.pObserver == pObserver; });
    m_observerCount = m_observers.size();
  }

  void RemoveAllObservers() noexcept {
    const ZEVLock lock(&m_observerLock);
    m_observers.clear();
    m_observerCount = 0;
  }

  // Calls those who were in the list at the start and still are, oldest first; they may change the list meanwhile.
  // Allocates nothing, since objects notify from their destructors: `NotifyObservers(&Observer::OnChange, name)`.
  template <typename Notification, typename... Args>
  void NotifyObservers(Notification notification, Args... args) {
    if (m_observerCount == 0) return;  // as most lists are: then no lock is taken either
    const uint64_t lastSerial = LastSerial();
    for (Entry entry = EntryAfter(0); entry.serial <= lastSerial; entry = EntryAfter(entry.serial)) {
      (entry.pObserver->*notification)(args...);
    }
  }

 private:
  struct Entry {
    Observer* pObserver;
    uint64_t serial;  // rises along the list, so it marks a place however the list changes
  };

  uint64_t LastSerial() {
    const ZEVLock lock(&m_observerLock);
    return m_lastSerial;
  }

  Entry EntryAfter(uint64_t serial) {
    const ZEVLock lock(&m_observerLock);
    const auto next = std::ranges::upper_bound(m_observers, serial, {}, &Entry::serial);
    return next != m_observers.end() ? *next : Entry{nullptr, UINT64_MAX};
  }

  ZEVCriticalSection m_observerLock;
  std::vector<Entry> m_observers;
  std::atomic<size_t> m_observerCount = 0;  // the list's size, to be read without the lock
  uint64_t m_lastSerial = 0;
};

}  // namespace zev
