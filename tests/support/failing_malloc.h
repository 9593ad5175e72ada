// One module without memory, on whichever thread that happens. One at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zev::test {

// Takes the place of malloc in the module's import table, so that the rest of the process keeps its own.
class FailingMalloc {
 public:
  explicit FailingMalloc(HMODULE module) : m_slot(FindImport(module, "malloc")) {
    m_original = *m_slot;
    Replace(&Allocate);
  }
  ~FailingMalloc() {
    Disarm();
    Replace(m_original);
  }
  FailingMalloc(const FailingMalloc&) = delete;
  FailingMalloc& operator=(const FailingMalloc&) = delete;

  // Counting from now, the `nth` allocation fails, and those after it up to `times` in all.
  static void Arm(int nth, int times) {
    m_times = times;
    m_position = -nth;
  }

  // Answers whether any has failed.
  static bool Disarm() {
    m_times = 0;
    return m_position >= 0;
  }

 private:
  using Malloc = void* (*)(size_t);

  static void* Allocate(size_t size) {
    const int position = ++m_position;
    // Not std::malloc: the module may be this program, whose malloc would come back here.
    return position >= 0 && position < m_times ? nullptr : m_original.load()(size);
  }

  static Malloc* FindImport(HMODULE module, const char* name) {
    BYTE* const base = reinterpret_cast<BYTE*>(module);
    const auto* headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); library->Name != 0; ++library) {
      auto* slot = reinterpret_cast<Malloc*>(base + library->FirstThunk);
      for (auto* entry = reinterpret_cast<ULONG_PTR*>(base + library->OriginalFirstThunk); *entry != 0;
           ++entry, ++slot) {
        if (IMAGE_SNAP_BY_ORDINAL(*entry)) continue;
        const auto* import = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + *entry);
        if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) == 0) return slot;
      }
    }
    std::abort();
  }

  void Replace(Malloc function) const {
    DWORD protection = 0;
    VirtualProtect(m_slot, sizeof(*m_slot), PAGE_READWRITE, &protection);
    *m_slot = function;
    VirtualProtect(m_slot, sizeof(*m_slot), protection, &protection);
  }

  static inline std::atomic<int> m_position = 0;  // of the last allocation, from the first that fails
  static inline std::atomic<int> m_times = 0;
  static inline std::atomic<Malloc> m_original = nullptr;
  Malloc* const m_slot;
};

}  // namespace zev::test
