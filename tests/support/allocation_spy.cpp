/*
 * Replaces the program's global operator new and delete, to count one thread's allocations and
 * refuse those beyond a grant. One spy at a time, as the state is global.
 */
#include "support/allocation_spy.h"

#include <windows.h>
#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <new>

namespace zev::test {
namespace {

std::atomic<DWORD> g_watchedThread = 0;
size_t g_allocations = 0;
size_t g_granted = 0;

// With 2 granted, the third call raises the count to 3 and is refused. Other threads stop at the
// first test and leave the plain counters alone.
bool MayAllocate() { return g_watchedThread != GetCurrentThreadId() || ++g_allocations <= g_granted; }

}  // namespace

AllocationSpy::AllocationSpy(size_t granted) {
  g_allocations = 0;
  g_granted = granted;
  g_watchedThread = GetCurrentThreadId();
}

AllocationSpy::~AllocationSpy() { g_watchedThread = 0; }
size_t AllocationSpy::Count() const { return g_allocations; }

}  // namespace zev::test

void* operator new(size_t size) {
  void* block = zev::test::MayAllocate() ? std::malloc(size) : nullptr;
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
  if (block != nullptr) SecureZeroMemory(block, _msize(block));
  std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, size_t /*size*/) noexcept { operator delete(block); }
