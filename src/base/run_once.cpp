// Stands in for the C++ run-time's two ways to do something once, in DLLs, by the linker's --wrap. Any thread.
//
// Every local static that is built at run time takes a guard, and the 32-bit unwinder calls pthread_once at every load.
// The run-time's own versions have the threads library adopt the calling thread, with handles and a TLS slot that
// unloading never gives back, and abort the host once the slots have run out.
#include <windows.h>
#include <atomic>

namespace {

// Lies over the caller's zeroed word. Compiled code reads the first byte of a guard itself (Itanium C++ ABI, 3.3.3).
struct Once {
  std::atomic<bool> done;
  std::atomic<bool> busy;
};

}  // namespace

// Answers 1 to the one caller that is to do the work. Others wait until it has finished or given up.
extern "C" int __wrap___cxa_guard_acquire(Once* pOnce) noexcept {
  while (!pOnce->done) {
    if (!pOnce->busy.exchange(true)) return 1;
    Sleep(1);
  }
  return 0;
}

// `busy` stays set, so a caller who saw the work undone a moment ago cannot claim it again.
extern "C" void __wrap___cxa_guard_release(Once* pOnce) noexcept { pOnce->done = true; }

extern "C" void __wrap___cxa_guard_abort(Once* pOnce) noexcept { pOnce->busy = false; }

extern "C" int __wrap_pthread_once(Once* pOnce, void (*initialize)()) {
  if (__wrap___cxa_guard_acquire(pOnce) == 0) return 0;
  try {
    initialize();
  } catch (...) {
    __wrap___cxa_guard_abort(pOnce);
    throw;
  }
  __wrap___cxa_guard_release(pOnce);
  return 0;
}
