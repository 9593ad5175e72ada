// One module without memory, on whichever thread that happens. One at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zev::test {

// Takes the place of malloc in the module's import table, and where asked of calloc and realloc too, so that the rest
// of the process keeps its own.
class FailingMalloc {
 public:
  enum class Functions { MallocOnly, All };  // All: those of the three that the module imports

  explicit FailingMalloc(HMODULE module, Functions functions = Functions::MallocOnly)
      : m_malloc(FindImport(module, "malloc"), &Allocate),
        m_calloc(functions == Functions::All ? FindImport(module, "calloc") : nullptr, &AllocateZeroed),
        m_realloc(functions == Functions::All ? FindImport(module, "realloc") : nullptr, &Reallocate) {
    if (m_malloc.IsEmpty()) std::abort();  // every module that allocates imports it
  }
  ~FailingMalloc() { Disarm(); }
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
  using Calloc = void* (*)(size_t, size_t);
  using Realloc = void* (*)(void*, size_t);

  // Puts a function into an import slot for as long as it lives, and keeps the one that was there for it to call.
  template <typename Function>
  class Replacement {
   public:
    Replacement(void* slot, Function function) : m_slot(static_cast<Function*>(slot)) {
      if (m_slot == nullptr) return;
      m_original = *m_slot;
      Write(function);
    }
    ~Replacement() {
      if (m_slot != nullptr) Write(m_original);
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool IsEmpty() const { return m_slot == nullptr; }

    // Not std::malloc and its kin: the module may be this program, whose functions would come back here.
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

  static bool Fails() {
    const int position = ++m_position;
    return position >= 0 && position < m_times;
  }

  static void* Allocate(size_t size) { return Fails() ? nullptr : Replacement<Malloc>::m_original.load()(size); }
  static void* AllocateZeroed(size_t count, size_t size) {
    return Fails() ? nullptr : Replacement<Calloc>::m_original.load()(count, size);
  }
  static void* Reallocate(void* block, size_t size) {
    return Fails() ? nullptr : Replacement<Realloc>::m_original.load()(block, size);
  }

  // Null when the module does not import the function.
  static void* FindImport(HMODULE module, const char* name) {
    BYTE* const base = reinterpret_cast<BYTE*>(module);
    const auto* headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); library->Name != 0; ++library) {
      auto* slot = reinterpret_cast<ULONG_PTR*>(base + library->FirstThunk);
      for (auto* entry = reinterpret_cast<ULONG_PTR*>(base + library->OriginalFirstThunk); *entry != 0;
           ++entry, ++slot) {
        if (IMAGE_SNAP_BY_ORDINAL(*entry)) continue;
        const auto* import = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + *entry);
        if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) == 0) return slot;
      }
    }
    return nullptr;
  }

  static inline std::atomic<int> m_position = 0;  // of the last allocation, from the first that fails
  static inline std::atomic<int> m_times = 0;
  const Replacement<Malloc> m_malloc;
  const Replacement<Calloc> m_calloc;
  const Replacement<Realloc> m_realloc;
};

}  // namespace zev::test
