// Stands in for the memory that the C++ run-time needs to throw, in DLLs, by the linker's --wrap. Any thread.
//
// The run-time's own versions allocate at a thread's first throw and at the first use of their reserve, and abort the
// host when that fails: so just when std::bad_alloc is due. They also take a TLS slot that unloading never gives back.
// The functions are those of the Itanium C++ ABI, 2.2.2 and 2.4.2.
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>

// The start-up code's account of this module's thread-local section.
extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
extern "C" ULONG _tls_index;

namespace {

struct ExceptionGlobals {
  void* pCaughtExceptions;
  unsigned int uncaughtExceptions;
};

// The loader gives each thread a copy of this section. GCC's thread_local does not use it, but the heap.
[[gnu::section(".tls$"), gnu::used]] ExceptionGlobals g_globalsTemplate = {};

// The run-time keeps its record of an exception right before the object. It takes 128 bytes at most.
constexpr size_t kRecordRoom = 256;

struct ReserveBlock {
  alignas(16) std::byte bytes[kRecordRoom + 128];
  std::atomic<bool> taken;
};

ReserveBlock g_reserve[32];

// Each block comes back as soon as its exception has been handled, so waiting for one is short.
std::byte* TakeFromReserve(size_t size) {
  if (size > sizeof(ReserveBlock::bytes)) std::terminate();
  for (;; Sleep(1)) {
    for (ReserveBlock& block : g_reserve) {
      if (!block.taken.exchange(true)) return block.bytes;
    }
  }
}

// GCC 12 takes the header's read through the segment register for one near the null pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
std::byte* ThreadLocalSection() {
  constexpr size_t kThreadLocalStoragePointer = 11;
  return static_cast<std::byte**>(NtCurrentTeb()->Reserved1[kThreadLocalStoragePointer])[_tls_index];
}
#pragma GCC diagnostic pop

}  // namespace

extern "C" void* __wrap___cxa_get_globals() noexcept {
  return ThreadLocalSection() + (reinterpret_cast<ULONG_PTR>(&g_globalsTemplate) - _tls_used.StartAddressOfRawData);
}

extern "C" void* __wrap___cxa_get_globals_fast() noexcept { return __wrap___cxa_get_globals(); }

extern "C" void* __wrap___cxa_allocate_exception(size_t size) noexcept {
  auto* pBytes = static_cast<std::byte*>(std::malloc(kRecordRoom + size));
  if (pBytes == nullptr) pBytes = TakeFromReserve(kRecordRoom + size);
  std::memset(pBytes, 0, kRecordRoom);
  return pBytes + kRecordRoom;
}

extern "C" void __wrap___cxa_free_exception(void* pException) noexcept {
  std::byte* const pBytes = static_cast<std::byte*>(pException) - kRecordRoom;
  for (ReserveBlock& block : g_reserve) {
    if (block.bytes != pBytes) continue;
    block.taken = false;
    return;
  }
  std::free(pBytes);
}
