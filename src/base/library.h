// An owned reference to a loaded module. Lookups may come from any thread.
#pragma once

#include <memory>
#include <type_traits>

#include "base/os.h"

namespace zev {

// The maker's modules carry the width of the program that loads them in their names.
inline constexpr const wchar_t* kModuleSuffix = sizeof(void*) == 4 ? L"-windesktop32.dll" : L"-windesktop64.dll";

class Library {
 public:
  Library() = default;

  // Empty when the module cannot be loaded.
  explicit Library(const wchar_t* pFileName) noexcept : m_module(zev_load_library(pFileName)) {}

  explicit operator bool() const noexcept { return m_module != nullptr; }
  HMODULE Get() const noexcept { return m_module.get(); }

  // `Function` is a function type or a pointer to one. Null when the library is empty or lacks the export.
  template <typename Function>
  std::remove_pointer_t<Function>* GetProc(const char* pName) const noexcept {
    if (!m_module) return nullptr;
    return reinterpret_cast<std::remove_pointer_t<Function>*>(zev_get_proc_address(Get(), pName));
  }

  // The same with the type taken from the pointer that it fills. Answers whether the export exists.
  template <typename Function>
  bool GetProc(const char* pName, Function** ppFunction) const noexcept {
    *ppFunction = GetProc<Function>(pName);
    return *ppFunction != nullptr;
  }

  // Leaves the module loaded for good.
  HMODULE Detach() noexcept { return m_module.release(); }

 private:
  struct Unloader {
    void operator()(HMODULE module) const noexcept { zev_free_library(module); }
  };

  std::unique_ptr<std::remove_pointer_t<HMODULE>, Unloader> m_module;
};

}  // namespace zev
