// One module without memory, on whichever thread that happens. One at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "support/import_replacement.h"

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

  static bool Fails() {
    const int position = ++m_position;
    return position >= 0 && position < m_times;
  }

  static void* Allocate(size_t size) { return Fails() ? nullptr : ImportReplacement<Malloc>::m_original.load()(size); }
  static void* AllocateZeroed(size_t count, size_t size) {
    return Fails() ? nullptr : ImportReplacement<Calloc>::m_original.load()(count, size);
  }
  static void* Reallocate(void* block, size_t size) {
    return Fails() ? nullptr : ImportReplacement<Realloc>::m_original.load()(block, size);
  }

  static inline std::atomic<int> m_position = 0;  // of the last allocation, from the first that fails
  static inline std::atomic<int> m_times = 0;
  const ImportReplacement<Malloc> m_malloc;
  const ImportReplacement<Calloc> m_calloc;
  const ImportReplacement<Realloc> m_realloc;
};

}  // namespace zev::test
