// The root of all framework interfaces and the smart pointer that holds them. Counting is atomic, so any thread may
// hold a reference; one smart pointer object belongs to one thread at a time.
#pragma once

#include <guiddef.h>
#include <concepts>
#include <cstdint>
#include <utility>

#include "zev/result.h"
#include "zev/types.h"

namespace zev {

constexpr bool ZEVIsEqualGUID(const GUID& a, const GUID& b) noexcept {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (size_t i = 0; i < sizeof(a.Data4); ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

class ZEVObject {
 public:
  virtual ~ZEVObject() = default;
};

// Inherited virtually, so that an object with several interfaces has one count.
class ZEVInterface : public ZEVObject {
 public:
  static constexpr GUID kIID = {0x9D872F34, 0x90DC, 0x4B93, {0xB6, 0xB2, 0x6C, 0xA3, 0x7C, 0x85, 0x25, 0xDB}};

  // Both answer the new count. The object deletes itself at 0.
  virtual int32_t ZEV_CALL Acquire() = 0;
  virtual int32_t ZEV_CALL Release() = 0;

  // Hands out one reference, or answers ZEV_NO_INTERFACE and leaves *ppInterface as it is.
  virtual ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) = 0;
};

// Whether a pointer to U is also one to T.
template <typename U, typename T>
concept ZEVKindOf = std::convertible_to<U*, T*>;
template <typename U, typename T>
concept ZEVNoKindOf = !ZEVKindOf<U, T>;

// Holds one reference. Converts implicitly to a base interface, and explicitly, by QueryInterface, to any other.
template <typename T>
class ZEVInterfacePtr_T {
 public:
  ZEVInterfacePtr_T() = default;
  ZEVInterfacePtr_T(T* pInterface) noexcept : m_pInterface(pInterface) {
    if (m_pInterface != nullptr) m_pInterface->Acquire();
  }
  ZEVInterfacePtr_T(const ZEVInterfacePtr_T& other) noexcept : ZEVInterfacePtr_T(other.Get()) {}
  ZEVInterfacePtr_T(ZEVInterfacePtr_T&& other) noexcept : m_pInterface(other.Detach()) {}

  // Null when the source is null or does not answer T's id.
  template <ZEVNoKindOf<T> U>
  explicit ZEVInterfacePtr_T(U* pOther) noexcept {
    void* pAnswer = nullptr;
    if (pOther != nullptr && pOther->QueryInterface(T::kIID, &pAnswer) == ZEV_OK) {
      m_pInterface = static_cast<T*>(pAnswer);
    }
  }

  template <typename U>
  explicit(ZEVNoKindOf<U, T>) ZEVInterfacePtr_T(const ZEVInterfacePtr_T<U>& other) noexcept
      : ZEVInterfacePtr_T(other.Get()) {}

  template <ZEVKindOf<T> U>
  ZEVInterfacePtr_T(ZEVInterfacePtr_T<U>&& other) noexcept : m_pInterface(other.Detach()) {}

  ~ZEVInterfacePtr_T() { Release(); }

  // The new reference is taken before the old one goes, which may be all that keeps the new object alive.
  ZEVInterfacePtr_T& operator=(T* pInterface) noexcept {
    if (pInterface != m_pInterface) *this = ZEVInterfacePtr_T(pInterface);
    return *this;
  }
  ZEVInterfacePtr_T& operator=(const ZEVInterfacePtr_T& other) noexcept {
    if (this != &other) *this = other.Get();
    return *this;
  }
  ZEVInterfacePtr_T& operator=(ZEVInterfacePtr_T&& other) noexcept {
    Adopt(other.Detach());
    return *this;
  }
  template <ZEVKindOf<T> U>
  ZEVInterfacePtr_T& operator=(ZEVInterfacePtr_T<U> other) noexcept {
    Adopt(other.Detach());
    return *this;
  }

  ZEVInterfacePtr_T& Release() noexcept {
    Adopt(nullptr);
    return *this;
  }

  // Lets go of what is held and gives the place for an out parameter to store its reference in.
  T** Receive() noexcept { return &Release().m_pInterface; }

  // Passes the reference to the caller.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(m_pInterface, nullptr); }

  T* Get() const noexcept { return m_pInterface; }
  T* operator->() const noexcept { return m_pInterface; }
  operator T*() const noexcept { return m_pInterface; }

 private:
  void Adopt(T* pAcquired) noexcept {
    if (T* pPrevious = std::exchange(m_pInterface, pAcquired)) pPrevious->Release();
  }

  T* m_pInterface = nullptr;
};

using ZEVInterfacePtr = ZEVInterfacePtr_T<ZEVInterface>;

}  // namespace zev
