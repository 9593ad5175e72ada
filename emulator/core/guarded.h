// A value that any thread may use, and only under its lock.
#pragma once

#include <windows.h>

#include <utility>

namespace zev::emulator {

// The lock is a slim one because that never enters the kernel, which would show in the benchmarks. It is not
// recursive: an expression holds one `Access` at most.
template <class T>
class Guarded {
 public:
  class Access {
   public:
    explicit Access(Guarded& guarded) : m_guarded(guarded) { AcquireSRWLockExclusive(&m_guarded.m_lock); }
    ~Access() { ReleaseSRWLockExclusive(&m_guarded.m_lock); }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    T* operator->() const { return &m_guarded.m_value; }
    T& operator*() const { return m_guarded.m_value; }

    // Gives up the lock until `condition` is woken, which may be without cause.
    void Wait(CONDITION_VARIABLE& condition) const {
      SleepConditionVariableSRW(&condition, &m_guarded.m_lock, INFINITE, 0);
    }

   private:
    Guarded& m_guarded;
  };

  Guarded() = default;
  template <class... Arguments>
  explicit Guarded(std::in_place_t, Arguments&&... arguments) : m_value(std::forward<Arguments>(arguments)...) {}

  Access Lock() { return Access(*this); }

 private:
  SRWLOCK m_lock = SRWLOCK_INIT;
  T m_value = {};
};

}  // namespace zev::emulator
