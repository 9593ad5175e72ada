// What the module's COM objects share: the count of those alive, a reference count, and QueryInterface. Any thread.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "base/com_ptr.h"

namespace zev {

// As a base class, counts an object among the live ones of the module.
class GlobalRefCount {
 public:
  GlobalRefCount(const GlobalRefCount&) = delete;
  GlobalRefCount& operator=(const GlobalRefCount&) = delete;

  // Both answer the new count.
  static int32_t Increment() noexcept { return ++m_LiveObjects; }
  static int32_t Decrement() noexcept { return --m_LiveObjects; }
  static int32_t LiveObjects() noexcept { return m_LiveObjects; }

 protected:
  GlobalRefCount() noexcept { Increment(); }
  ~GlobalRefCount() { Decrement(); }

 private:
  static inline std::atomic<int32_t> m_LiveObjects = 0;
};

// Ends a QueryInterface: hands out a reference to `pAnswer`, or refuses when that is null.
inline HRESULT HandOutInterface(IUnknown* pAnswer, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = pAnswer;
  if (pAnswer == nullptr) return E_NOINTERFACE;
  pAnswer->AddRef();
  return S_OK;
}

// IUnknown for an object with one interface. The count starts at 0: the first smart pointer makes it 1.
template <typename Interface>
class ZEVCOMInterfaceImpl : public Interface {
 public:
  virtual ~ZEVCOMInterfaceImpl() = default;  // NOLINT(modernize-use-override): not every interface declares one

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return HandOutInterface(riid == __uuidof(IUnknown) ? this : nullptr, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_RefCount; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG count = --m_RefCount;
    if (count == 0) delete this;
    return count;
  }

 private:
  std::atomic<ULONG> m_RefCount = 0;
};

// Answers the new object's first reference. Throws when memory runs out.
template <typename T, typename... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace zev
