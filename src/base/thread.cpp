#include "base/thread.h"

#include <process.h>
#include <new>

namespace zev {
namespace {

// An exception that left the thread procedure would take the host process with it.
template <typename Step>
bool Completes(Step step) noexcept try {
  return step();
} catch (...) {
  return false;
}

}  // namespace

bool ZEVThread::Start() try {
  const ZEVLock lock(&m_threadLock);
  if (m_threadState != State::Idle) return true;

  // The previous thread is past its last use of the lock, but nobody could wait for it once its handle is replaced.
  if (m_threadHandle) zev_wait_for_event(m_threadHandle->get(), kInfinite);

  auto handle = std::make_shared<UniqueHandle>();
  handle->reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProcedure, this, 0, nullptr)));
  if (!*handle) return false;
  m_threadHandle = std::move(handle);
  m_threadState = State::Running;
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

bool ZEVThread::RequestStop() {
  const ZEVLock lock(&m_threadLock);
  if (m_threadState == State::Running) m_threadState = State::StopRequested;
  return true;
}

bool ZEVThread::WaitForStop() {
  std::shared_ptr<UniqueHandle> handle;
  {
    const ZEVLock lock(&m_threadLock);
    if (m_threadState == State::Running || !m_threadHandle) return true;
    handle = m_threadHandle;
  }
  // Only the system can tell that the thread has left both this object and this module's code.
  return GetThreadId(handle->get()) != GetCurrentThreadId() && zev_wait_for_event(handle->get(), kInfinite);
}

bool ZEVThread::StopRequested() { return m_threadState == State::StopRequested; }

unsigned __stdcall ZEVThread::ThreadProcedure(void* pThis) noexcept {
  auto* pThread = static_cast<ZEVThread*>(pThis);
  if (Completes([pThread] { return pThread->Init(); })) {
    Completes([pThread] {
      pThread->Run();
      return true;
    });
    Completes([pThread] { return pThread->Terminate(); });
  }

  const ZEVLock lock(&pThread->m_threadLock);
  pThread->m_threadState = State::Idle;
  return 0;
}

}  // namespace zev
