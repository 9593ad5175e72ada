/*
 * Wraps Win32 and C run-time calls, mostly one to a function, and turns their outcome into a plain
 * bool, handle or pointer. Three atomics hold what outlives a call: the clock's origin and
 * frequency, set by the first reading, and the timer period that the restoring call needs again.
 * Functions that build paths can throw when memory runs out, except the one for the application
 * data folder, which answers false.
 */
#include "base/os.h"

#include <mmsystem.h>
#include <share.h>
#include <versionhelpers.h>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string_view>

// Documented, but in none of the SDK's headers.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress();

namespace zev {
namespace {

// The performance counter never reads negative, so -1 cannot be mistaken for a real origin.
constexpr int64_t kNoOrigin = -1;
constinit std::atomic<int64_t> g_clockOrigin = kNoOrigin;
constinit std::atomic<int64_t> g_clockFrequency = 0;
constinit std::atomic<UINT> g_timerPeriodMs = 1;

// Threads that come first together all store the same frequency, and all use the origin of the one that wins.
int64_t StartClock() noexcept {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  // Stored before the origin is published: a thread that sees an origin skips this function and
  // divides by the frequency at once, so it must not be 0 by then.
  g_clockFrequency = frequency.QuadPart;
  int64_t origin = kNoOrigin;
  // A failed exchange writes the winner's value into the local origin, so both outcomes return the
  // shared one.
  return g_clockOrigin.compare_exchange_strong(origin, now.QuadPart) ? now.QuadPart : origin;
}

// The length of the part that cannot be created: "C:\", "\\server\share\" or "\".
size_t RootLength(std::wstring_view path) {
  // In "\\server\share\dir" the searches find the separators at 8 and 14, so the root is 15
  // characters long. Without the one after the share, the whole path is root and nothing is left
  // to create.
  if (path.starts_with(L"\\\\")) {
    const size_t serverEnd = path.find(L'\\', 2);
    const size_t shareEnd = serverEnd == path.npos ? path.npos : path.find(L'\\', serverEnd + 1);
    return shareEnd == path.npos ? path.size() : shareEnd + 1;
  }
  if (path.size() >= 2 && path[1] == L':') return path.substr(2).starts_with(L'\\') ? 3 : 2;
  return path.starts_with(L'\\') ? 1 : 0;
}

// Succeeds also when the directory is there already. A file of that name makes it fail, since its
// attributes lack the directory bit.
bool EnsureDirectory(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const bool nameIsTaken = GetLastError() == ERROR_ALREADY_EXISTS;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return nameIsTaken;  // a parent that we may pass through but not look at
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void* zev_alloc(size_t size) noexcept { return std::malloc(size); }
void zev_free(void* pBlock) noexcept { std::free(pBlock); }

void* zev_virtual_alloc(size_t size) noexcept { return VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE); }

void zev_virtual_free(void* pPages) noexcept {
  // MEM_RELEASE demands a size of 0.
  if (pPages != nullptr) VirtualFree(pPages, 0, MEM_RELEASE);
}

long zev_atomic_inc(volatile long* pValue) noexcept { return InterlockedIncrement(pValue); }
long zev_atomic_dec(volatile long* pValue) noexcept { return InterlockedDecrement(pValue); }

HANDLE zev_create_event(bool initialState, bool manualReset, const wchar_t* pName) noexcept {
  return CreateEventW(nullptr, manualReset, initialState, pName);
}

HANDLE zev_create_mutex(bool initialOwner, const wchar_t* pName) noexcept {
  return CreateMutexW(nullptr, initialOwner, pName);
}

HANDLE zev_open_mutex(const wchar_t* pName) noexcept { return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, pName); }

HANDLE zev_create_semaphore(int32_t initialCount, int32_t maxCount, const wchar_t* pName) noexcept {
  return maxCount > 0 ? CreateSemaphoreW(nullptr, initialCount, maxCount, pName) : nullptr;
}

bool zev_close_handle(HANDLE handle) noexcept { return CloseHandle(handle); }
bool zev_delete_semaphore(HANDLE semaphore) noexcept { return semaphore == nullptr || CloseHandle(semaphore); }
bool zev_set_event(HANDLE event) noexcept { return SetEvent(event); }
bool zev_reset_event(HANDLE event) noexcept { return ResetEvent(event); }
bool zev_release_mutex(HANDLE mutex) noexcept { return ReleaseMutex(mutex); }

bool zev_release_semaphore(HANDLE semaphore, int32_t count, long* pPreviousCount) noexcept {
  return semaphore == nullptr || ReleaseSemaphore(semaphore, count, pPreviousCount);
}

bool zev_wait_for_event(HANDLE handle, uint32_t timeoutMs) noexcept {
  return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
}

bool zev_wait_for_event_timeout(HANDLE handle, uint32_t timeoutMs) noexcept {
  const DWORD outcome = WaitForSingleObject(handle, timeoutMs);
  return outcome == WAIT_OBJECT_0 || outcome == WAIT_TIMEOUT;
}

bool zev_wait_for_semaphore(HANDLE semaphore, uint32_t timeoutMs) noexcept {
  return semaphore == nullptr || zev_wait_for_event(semaphore, timeoutMs);
}

HMODULE zev_load_library(const wchar_t* pFileName) noexcept { return LoadLibraryW(pFileName); }

void* zev_get_proc_address(HMODULE module, const char* pName) noexcept {
  return reinterpret_cast<void*>(GetProcAddress(module, pName));
}

bool zev_free_library(HMODULE module) noexcept { return FreeLibrary(module) == TRUE; }

FILE* zev_file_open(const wchar_t* pPath, const wchar_t* pMode) noexcept { return _wfsopen(pPath, pMode, _SH_DENYNO); }

bool zev_get_app_data_folder(wchar_t* pBuffer, size_t capacity) noexcept try {
  std::wstring folder(GetEnvironmentVariableW(L"APPDATA", nullptr, 0), L'\0');
  // The first call counts the terminator, the second does not: "C:\A" gives 5 and then 4. A length
  // that reaches the size means that the value grew in between; an unset variable gives 0.
  const size_t length = GetEnvironmentVariableW(L"APPDATA", folder.data(), static_cast<DWORD>(folder.size()));
  if (length == 0 || length >= folder.size()) return false;
  folder.resize(length);
  folder += L"\\QOR\\";

  // The terminator needs room too: a folder of 9 characters takes a capacity of 10.
  if (pBuffer == nullptr || folder.size() >= capacity) return false;
  pBuffer[folder.copy(pBuffer, folder.size())] = L'\0';
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

std::wstring zev_get_exe_path() { return zev_get_module_path(nullptr); }

std::wstring zev_get_module_path(HMODULE module) {
  std::array<wchar_t, 1024> path{};
  GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  return path.data();
}

bool zev_create_directory_tree(const std::wstring& path) {
  if (path.empty()) return false;
  // For "C:\a\b" the walk creates "C:\a" and then "C:\a\b", as a parent must exist before its
  // child. A trailing separator ends the loop, and a bare root succeeds without any call.
  for (size_t start = RootLength(path); start < path.size();) {
    const size_t end = std::min(path.find(L'\\', start), path.size());
    if (!EnsureDirectory(path.substr(0, end))) return false;
    start = end + 1;
  }
  return true;
}

ZEV_OS_VERSION zev_get_os_version() noexcept {
  // Newest first, because each test also holds for later systems.
  if (IsWindowsVersionOrGreater(10, 0, 0)) return ZEV_OS_WINDOWS_10;
  if (IsWindowsVersionOrGreater(6, 3, 0)) return ZEV_OS_WINDOWS_8_1;
  if (IsWindowsVersionOrGreater(6, 2, 0)) return ZEV_OS_WINDOWS_8;
  if (IsWindowsVersionOrGreater(6, 1, 0)) return ZEV_OS_WINDOWS_7;
  return ZEV_OS_OLDER;
}

bool zev_is_process_terminating() noexcept { return RtlDllShutdownInProgress() != FALSE; }

int64_t zev_high_precision_clock() noexcept {
  int64_t origin = g_clockOrigin;
  if (origin == kNoOrigin) origin = StartClock();
  // Read anew after the origin is fixed, so a thread that lost the race to set it gets no negative
  // time.
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);  // cannot fail on any system that has Media Foundation
  return CountsToTicks(now.QuadPart - origin, g_clockFrequency);
}

void zev_increase_timer_precision() noexcept {
  constexpr UINT kCoarsestPeriodMs = 1000;
  // Starts from the period kept last and rises by 1 ms while the system refuses: if 5 is the least
  // it takes, 1 to 4 fail and 5 is kept.
  UINT periodMs = g_timerPeriodMs;
  while (timeBeginPeriod(periodMs) == TIMERR_NOCANDO && periodMs < kCoarsestPeriodMs) ++periodMs;
  g_timerPeriodMs = periodMs;
}

// The system pairs this with a request for the same period, hence the stored value.
void zev_restore_timer_precision() noexcept { timeEndPeriod(g_timerPeriodMs); }

}  // namespace zev
