// What a class needs to implement framework interfaces: the reference count, creation and QueryInterface. Any thread.
#pragma once

#include <atomic>
#include <utility>

#include "zev/interface.h"

namespace zev {

// The count starts at 0: the first smart pointer makes it 1.
template <typename T>
class ZEVInterfaceImpl : public T {
 public:
  ZEVInterfaceImpl() = default;
  ZEVInterfaceImpl(const ZEVInterfaceImpl&) = delete;
  ZEVInterfaceImpl& operator=(const ZEVInterfaceImpl&) = delete;

  int32_t ZEV_CALL Acquire() override { return ++m_refCount; }

  int32_t ZEV_CALL Release() override {
    const int32_t count = --m_refCount;
    if (count == 0) {
      // Destructors show the object to observers. One that holds it for a moment must not delete it a second time.
      m_refCount = 1;
      delete this;
    }
    return count;
  }

  virtual int32_t ZEV_CALL GetRefCount() { return m_refCount; }

 protected:
  // For a Release that has work to do first: answers the new count, or 0 with the last reference still counted.
  int32_t ReleaseUnlessLast() noexcept {
    int32_t count = m_refCount;
    while (count > 1 && !m_refCount.compare_exchange_weak(count, count - 1)) {
    }
    return count > 1 ? count - 1 : 0;
  }

 private:
  std::atomic<int32_t> m_refCount = 0;
};

// Answers the new object's first reference. Throws when memory runs out.
template <typename T, typename... Args>
ZEVInterfacePtr_T<T> ZEVMakeObject(Args&&... args) {
  return ZEVInterfacePtr_T<T>(new T(std::forward<Args>(args)...));
}

namespace detail {

template <typename Interface>
bool HandOutIfAsked(Interface* pInterface, const GUID& iid, void** ppInterface) noexcept {
  if (!ZEVIsEqualGUID(iid, Interface::kIID)) return false;
  pInterface->Acquire();
  *ppInterface = pInterface;
  return true;
}

}  // namespace detail

// The body of a QueryInterface that answers ZEVInterface and the listed interfaces.
template <typename... Interfaces, typename Object>
ZEV_RESULT ZEVQueryInterfaces(Object* pObject, const GUID& iid, void** ppInterface) noexcept {
  if (ppInterface == nullptr) return ZEV_INVALID_POINTER;
  const bool answered = (detail::HandOutIfAsked<Interfaces>(pObject, iid, ppInterface) || ... ||
                         detail::HandOutIfAsked<ZEVInterface>(pObject, iid, ppInterface));
  return answered ? ZEV_OK : ZEV_NO_INTERFACE;
}

}  // namespace zev
