// The DLL without memory, on whichever of its threads that happens. One at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/library.h"
#include "settings.h"

namespace zev::test {

// Takes the place of malloc in the DLL's import table, so that the test, the driver and Media Foundation keep theirs.
class FailingHeap {
 public:
  FailingHeap() : m_slot(FindImport("malloc")), m_original(Replace(&Allocate)) {}
  ~FailingHeap() {
    Disarm();
    Replace(m_original);
  }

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
    return position >= 0 && position < m_times ? nullptr : std::malloc(size);
  }

  Malloc* FindImport(const char* name) const {
    BYTE* const base = reinterpret_cast<BYTE*>(m_module.Get());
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

  Malloc Replace(Malloc function) const {
    DWORD protection = 0;
    VirtualProtect(m_slot, sizeof(*m_slot), PAGE_READWRITE, &protection);
    const Malloc previous = std::exchange(*m_slot, function);
    VirtualProtect(m_slot, sizeof(*m_slot), protection, &protection);
    return previous;
  }

  static inline std::atomic<int> m_position = 0;  // of the last allocation, from the first that fails
  static inline std::atomic<int> m_times = 0;
  const Library m_module{kModuleFileName};
  Malloc* const m_slot;
  const Malloc m_original;
};

}  // namespace zev::test
