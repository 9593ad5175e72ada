// The base of every thread that the framework starts. Any thread may start it, stop it and wait for it.
#pragma once

#include <atomic>
#include <memory>

#include "base/sync.h"

namespace zev {

class ZEVThread {
 public:
  ZEVThread() = default;
  ZEVThread(const ZEVThread&) = delete;
  ZEVThread& operator=(const ZEVThread&) = delete;

  // Does not stop the thread: the derived class calls RequestStop and WaitForStop while it is still whole.
  virtual ~ZEVThread() = default;

  // Answers whether a thread runs now. Starts no second one.
  virtual bool Start();

  // Makes StopRequested true until the running thread has ended. Does nothing when none runs.
  virtual bool RequestStop();

  // After a stop request, or once the thread is ending by itself, waits until it is gone, so that the object can be
  // destroyed or started again. Does not wait for a running thread that nobody asked to stop. False when a thread
  // would wait for itself.
  virtual bool WaitForStop();

  virtual bool StopRequested();

  // The new thread runs Init, then, unless that answered false, Run and Terminate.
  virtual void Run() = 0;
  virtual bool Init() { return true; }
  virtual bool Terminate() { return true; }

 private:
  enum class State { Idle, Running, StopRequested };

  static unsigned __stdcall ThreadProcedure(void* pThis) noexcept;

  // Named apart from the members of the classes that derive from this one.
  ZEVCriticalSection m_threadLock;
  std::atomic<State> m_threadState = State::Idle;  // changed under the lock
  std::shared_ptr<UniqueHandle> m_threadHandle;    // of the latest thread; shared with those who wait for it
};

}  // namespace zev
