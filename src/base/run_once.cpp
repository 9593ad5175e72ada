// Stands in for pthread_once in 32-bit DLLs, by the linker's --wrap. Any thread.
//
// The 32-bit unwinder calls that function at every load. The threads library's version adopts the calling thread, with
// two handles and a TLS slot that unloading never gives back, and aborts the host once the slots have run out.
#include <windows.h>
#include <atomic>

namespace {

enum : long { kPending = 0, kDone = 1, kRunning = 2 };

}  // namespace

extern "C" int __wrap_pthread_once(long* pState, void (*initialize)()) {
  const std::atomic_ref state(*pState);
  for (long seen = kPending; !state.compare_exchange_strong(seen, kRunning); seen = kPending) {
    if (seen == kDone) return 0;
    Sleep(1);
  }

  try {
    initialize();
  } catch (...) {
    state = kPending;
    throw;
  }
  state = kDone;
  return 0;
}
