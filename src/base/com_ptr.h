// Smart pointers to COM interfaces. One smart pointer object belongs to one thread at a time.
#pragma once

#include <windows.h>
#include <wrl/client.h>
#include <cstddef>
#include <utility>

#include "zev/interface.h"

namespace zev {

// The platform's ComPtr, with the operations that MinGW-w64's copy gets wrong put right: there, Attach adds a
// reference, a move assignment copies, assigning a raw pointer releases too early, and any two non-null pointers
// compare equal.
template <typename T>
class ComPtr : public Microsoft::WRL::ComPtr<T> {
  using Base = Microsoft::WRL::ComPtr<T>;

 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) noexcept {}
  template <ZEVKindOf<T> U>
  ComPtr(U* pInterface) noexcept : Base(pInterface) {}
  ComPtr(const ComPtr& other) noexcept : Base(other.Get()) {}
  ComPtr(ComPtr&& other) noexcept { Attach(other.Detach()); }
  template <ZEVKindOf<T> U>
  ComPtr(ComPtr<U> other) noexcept {
    Attach(other.Detach());
  }
  ~ComPtr() = default;

  ComPtr& operator=(ComPtr other) noexcept {
    this->Swap(other);
    return *this;
  }

  // Takes over the caller's reference.
  void Attach(T* pInterface) noexcept {
    if (T* pPrevious = std::exchange(this->ptr_, pInterface)) pPrevious->Release();
  }

  bool operator==(const ComPtr& other) const noexcept { return this->Get() == other.Get(); }
  bool operator==(const T* pOther) const noexcept { return this->Get() == pOther; }
  bool operator==(std::nullptr_t) const noexcept { return this->Get() == nullptr; }
};

// A ComPtr made by QueryInterface: null when the source is null or does not answer T's id.
template <typename T>
class ZEVCOMInterfacePtr_T : public ComPtr<T> {
 public:
  ZEVCOMInterfacePtr_T() = default;
  explicit ZEVCOMInterfacePtr_T(IUnknown* pSource) noexcept {
    void* pAnswer = nullptr;
    if (pSource != nullptr && SUCCEEDED(pSource->QueryInterface(__uuidof(T), &pAnswer))) {
      this->Attach(static_cast<T*>(pAnswer));
    }
  }
  template <typename U>
  explicit ZEVCOMInterfacePtr_T(const ComPtr<U>& source) noexcept : ZEVCOMInterfacePtr_T(source.Get()) {}
};

}  // namespace zev
