#include "soak/leftovers.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include "base/os.h"
#include "base/text.h"
#include "emulator/control.h"

namespace zev::test {
namespace {

// Wine answers 0 to GetProcessHandleCount. Handles are small multiples of four, and the lowest free one is reused.
int CountHandles() {
  constexpr ULONG kHighestHandle = 2048;
  int count = 0;
  for (ULONG handle = 4; handle <= kHighestHandle; handle += 4) {
    if (DWORD flags = 0; GetHandleInformation(ULongToHandle(handle), &flags)) ++count;
  }
  return count;
}

bool IsOwnThread(DWORD id) {
  constexpr auto kStartAddress = static_cast<THREADINFOCLASS>(9);
  const UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, id));
  const wchar_t* start = nullptr;
  if (NtQueryInformationThread(thread.get(), kStartAddress, &start, sizeof(start), nullptr) != 0) return false;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, start,
                     &module);
  return module != GetModuleHandleW(L"ntdll.dll");
}

int CountThreads() {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry = {.dwSize = sizeof(entry)};
  int count = 0;
  for (bool found = Thread32First(snapshot.get(), &entry); found; found = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId() && IsOwnThread(entry.th32ThreadID)) ++count;
  }
  return count;
}

}  // namespace

ProcessCounts ProcessCounts::Now() { return {CountHandles(), CountThreads()}; }

std::string DescribeLeftovers(const ProcessCounts& limit) {
  std::string text;
  const auto add = [&](int count, const std::string& kind) {
    if (count > 0) text += zev_format_string(" %d x %s", count, kind.c_str());
  };
  for (const auto& [kind, count] : emulator::LiveObjects()) add(count, kind);
  add(CountedToken::Live(), "sample");
  const ProcessCounts now = ProcessCounts::Now();
  add(now.threads - limit.threads, "thread");
  add(now.handles - limit.handles, "handle");
  return text;
}

}  // namespace zev::test
