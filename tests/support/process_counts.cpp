/*
 * Counts the process's handles, threads, heap blocks and TLS slots by probing or walking what
 * Windows itself exposes. Nothing is kept between calls, so a caller takes a figure before and
 * after some work and compares the two.
 */
#include "support/process_counts.h"

#include <windows.h>
#include <malloc.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <iterator>

#include "base/os.h"

namespace zev::test {
namespace {

// Wine answers 0 to GetProcessHandleCount. Handles are small multiples of four, and the lowest free one is reused.
int CountHandles() {
  // Values 4 to 2048 in steps of four make 512 probes; a handle above that is not counted.
  constexpr ULONG kHighestHandle = 2048;
  int count = 0;
  for (ULONG handle = 4; handle <= kHighestHandle; handle += 4) {
    if (DWORD flags = 0; GetHandleInformation(ULongToHandle(handle), &flags)) ++count;
  }
  return count;
}

// Tells the system's pool threads, which start inside ntdll, from the rest. A thread that cannot
// be opened or queried, perhaps because it ended after the snapshot, counts as not own.
bool IsOwnThread(DWORD id) {
  constexpr auto kStartAddress = static_cast<THREADINFOCLASS>(9);
  const UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, id));
  const wchar_t* start = nullptr;
  if (NtQueryInformationThread(thread.get(), kStartAddress, &start, sizeof(start), nullptr) != 0) return false;
  HMODULE module = nullptr;
  // The reference count stays unchanged, so there is no module to free afterwards.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, start,
                     &module);
  return module != GetModuleHandleW(L"ntdll.dll");
}

int CountThreads() {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry = {.dwSize = sizeof(entry)};
  int count = 0;
  // The snapshot lists the threads of the whole system, hence the test of the process id.
  for (bool found = Thread32First(snapshot.get(), &entry); found; found = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId() && IsOwnThread(entry.th32ThreadID)) ++count;
  }
  return count;
}

void AddHeap(HANDLE heap, HeapUse& use) {
  // Without the lock, another thread could change the heap in the middle of the walk.
  HeapLock(heap);
  for (PROCESS_HEAP_ENTRY entry = {}; HeapWalk(heap, &entry);) {
    // The walk also reports free blocks and regions, which are not allocations.
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
    ++use.blocks;
    use.bytes += entry.cbData;
  }
  HeapUnlock(heap);
}

}  // namespace

ProcessCounts ProcessCounts::Now() { return {CountHandles(), CountThreads()}; }

HeapUse HeapUse::OfRunTime() {
  HeapUse use;
  AddHeap(reinterpret_cast<HANDLE>(_get_heap_handle()), use);
  return use;
}

HeapUse HeapUse::OfProcess() {
  HANDLE heaps[64] = {};
  // GetProcessHeaps answers the number of heaps even when the array is too small for them, so it
  // is capped at 64.
  const DWORD count = std::min<DWORD>(GetProcessHeaps(std::size(heaps), heaps), std::size(heaps));
  HeapUse use;
  for (DWORD i = 0; i < count; ++i) AddHeap(heaps[i], use);
  return use;
}

uint32_t FirstFreeTlsSlot() {
  // The slot is given back at once, so asking does not use one up.
  const DWORD slot = TlsAlloc();
  TlsFree(slot);
  return slot;
}

}  // namespace zev::test
