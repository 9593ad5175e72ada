// The thin layer through which the framework reaches kernel services. Any thread. Nothing here traces.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zev {

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Memory.
void* zev_alloc(size_t size) noexcept;
void zev_free(void* pBlock) noexcept;
void* zev_virtual_alloc(size_t size) noexcept;
void zev_virtual_free(void* pPages) noexcept;

// Both answer the new value.
long zev_atomic_inc(volatile long* pValue) noexcept;
long zev_atomic_dec(volatile long* pValue) noexcept;

// Kernel objects. A null semaphore stands for one that never blocks.
HANDLE zev_create_event(bool initialState, bool manualReset, const wchar_t* pName) noexcept;
HANDLE zev_create_mutex(bool initialOwner, const wchar_t* pName) noexcept;
HANDLE zev_open_mutex(const wchar_t* pName) noexcept;
HANDLE zev_create_semaphore(int32_t initialCount, int32_t maxCount, const wchar_t* pName) noexcept;
bool zev_close_handle(HANDLE handle) noexcept;
bool zev_delete_semaphore(HANDLE semaphore) noexcept;
bool zev_set_event(HANDLE event) noexcept;
bool zev_reset_event(HANDLE event) noexcept;
bool zev_release_mutex(HANDLE mutex) noexcept;
bool zev_release_semaphore(HANDLE semaphore, int32_t count, long* pPreviousCount) noexcept;
bool zev_wait_for_event(HANDLE handle, uint32_t timeoutMs) noexcept;
bool zev_wait_for_event_timeout(HANDLE handle, uint32_t timeoutMs) noexcept;  // a timeout counts as success
bool zev_wait_for_semaphore(HANDLE semaphore, uint32_t timeoutMs) noexcept;

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { zev_close_handle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Modules; base/library.h has the owning type.
HMODULE zev_load_library(const wchar_t* pFileName) noexcept;
void* zev_get_proc_address(HMODULE module, const char* pName) noexcept;
bool zev_free_library(HMODULE module) noexcept;

// Opens a C stream that others may read and write meanwhile.
FILE* zev_file_open(const wchar_t* pPath, const wchar_t* pMode) noexcept;

struct FileCloser {
  void operator()(FILE* pFile) const noexcept { static_cast<void>(std::fclose(pFile)); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// %APPDATA% followed by "\QOR\". False, with the buffer untouched, when it is not set or does not fit.
bool zev_get_app_data_folder(wchar_t* pBuffer, size_t capacity) noexcept;

// Full paths; empty when the system gives none.
std::wstring zev_get_exe_path();
std::wstring zev_get_module_path(HMODULE module);

// Creates every missing directory of a path whose separator is "\".
bool zev_create_directory_tree(const std::wstring& path);

enum ZEV_OS_VERSION : int32_t {
  ZEV_OS_OLDER = 0,
  ZEV_OS_WINDOWS_7 = 1,
  ZEV_OS_WINDOWS_8 = 2,
  ZEV_OS_WINDOWS_8_1 = 3,
  ZEV_OS_WINDOWS_10 = 4,
};
ZEV_OS_VERSION zev_get_os_version() noexcept;

// True once the system has killed every other thread and is detaching the modules of an exiting process.
bool zev_is_process_terminating() noexcept;

// The framework clock: 100-ns ticks since its first use.
inline constexpr int64_t kTicksPerSecond = 10'000'000;
int64_t zev_high_precision_clock() noexcept;

// Counts of a timer with that many counts a second, as ticks, without overflow on the way.
constexpr int64_t CountsToTicks(int64_t counts, int64_t frequency) {
  return counts / frequency * kTicksPerSecond + counts % frequency * kTicksPerSecond / frequency;
}

// Asks for the finest period of the system timer, and ends that request. Calls come in pairs.
void zev_increase_timer_precision() noexcept;
void zev_restore_timer_precision() noexcept;

}  // namespace zev
