// A function of the test's own in a module's import table, in place of the system's, for as long as it lives. Set up
// and undone by one thread; the replacement is called on every thread of the module.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>

namespace zev::test {

// Puts a function into an import slot for as long as it lives, and keeps the one that was there for it to call. One of
// each function type at a time.
template <typename Function>
class ImportReplacement {
 public:
  ImportReplacement(void* slot, Function function) : m_slot(static_cast<Function*>(slot)) {
    if (m_slot == nullptr) return;
    m_original = *m_slot;
    Write(function);
  }
  ~ImportReplacement() {
    if (m_slot != nullptr) Write(m_original);
  }
  ImportReplacement(const ImportReplacement&) = delete;
  ImportReplacement& operator=(const ImportReplacement&) = delete;

  bool IsEmpty() const { return m_slot == nullptr; }

  // Not the function by its own name: the module may be this program, whose calls would come back here.
  static inline std::atomic<Function> m_original = nullptr;

 private:
  void Write(Function function) const {
    DWORD protection = 0;
    VirtualProtect(m_slot, sizeof(*m_slot), PAGE_READWRITE, &protection);
    *m_slot = function;
    VirtualProtect(m_slot, sizeof(*m_slot), protection, &protection);
  }

  Function* const m_slot;
};

// The slot of the module's import of that name, from any library; null when the module does not import it.
inline void* FindImport(HMODULE module, const char* name) {
  BYTE* const base = reinterpret_cast<BYTE*>(module);
  const auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); library->Name != 0; ++library) {
    auto* slot = reinterpret_cast<ULONG_PTR*>(base + library->FirstThunk);
    for (auto* entry = reinterpret_cast<ULONG_PTR*>(base + library->OriginalFirstThunk); *entry != 0; ++entry, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(*entry)) continue;
      const auto* import = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + *entry);
      if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) == 0) return slot;
    }
  }
  return nullptr;
}

}  // namespace zev::test
