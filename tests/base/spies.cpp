#include "spies.h"

#include <windows.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

namespace zev::test {
namespace {

std::atomic<DWORD> g_watchedThread = 0;
size_t g_allocations = 0;
bool g_allocationsFail = false;
std::string g_debugOutput;

// Without a debugger, OutputDebugString raises an exception that carries the text, and handles it itself.
LONG WINAPI OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode == static_cast<DWORD>(DBG_PRINTEXCEPTION_C)) {
    g_debugOutput += reinterpret_cast<const char*>(record.ExceptionInformation[1]);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

bool MayAllocate() {
  if (g_watchedThread != GetCurrentThreadId()) return true;
  ++g_allocations;
  return !g_allocationsFail;
}

}  // namespace

AllocationSpy::AllocationSpy(Mode mode) {
  g_allocations = 0;
  g_allocationsFail = mode == Mode::Fail;
  g_watchedThread = GetCurrentThreadId();
}

AllocationSpy::~AllocationSpy() { g_watchedThread = 0; }
size_t AllocationSpy::Count() const { return g_allocations; }

DebugOutputSpy::DebugOutputSpy() : m_handler(AddVectoredExceptionHandler(1, OnException)) { g_debugOutput.clear(); }
DebugOutputSpy::~DebugOutputSpy() { RemoveVectoredExceptionHandler(m_handler); }
std::string DebugOutputSpy::Take() { return std::exchange(g_debugOutput, {}); }

}  // namespace zev::test

void* operator new(size_t size) {
  void* block = zev::test::MayAllocate() ? std::malloc(size) : nullptr;
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }
