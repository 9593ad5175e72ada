// The module's one class factory, which also registers its transform with COM and Media Foundation. Any thread.
#pragma once

#include "mft/async_mft.h"
#include "mft/com_object.h"
#include "mft/descriptor.h"

namespace zev {

// A global object: references to it count among the module's live objects, and never delete it.
class ZEVMFTClassFactory : public IClassFactory, public virtual GlobalRefCount {
 public:
  // The first factory to be built becomes the module's.
  explicit ZEVMFTClassFactory(const ZEVMFTDescriptor* pDescriptor) noexcept;
  virtual ~ZEVMFTClassFactory();

  // Null when there is none.
  static ComPtr<ZEVMFTClassFactory> OfModule() noexcept { return m_pModuleFactory; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return Increment(); }
  STDMETHODIMP_(ULONG) Release() override { return Decrement(); }
  STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL lock) override;

  const CLSID& GetClassId() const noexcept { return m_pDescriptor->GetRegistration().clsid; }

  // For the whole machine. What was written before a failure stays.
  virtual HRESULT RegisterServer(HMODULE module) noexcept;
  virtual HRESULT UnregisterServer() noexcept;

 protected:
  // Null when the transform cannot work on this machine.
  virtual ComPtr<ZEVAsyncMFT> CreateTransform() = 0;

  const ZEVMFTDescriptor* const m_pDescriptor;

 private:
  static inline ZEVMFTClassFactory* m_pModuleFactory = nullptr;  // written only under the loader lock
};

// Both write below HKEY_LOCAL_MACHINE, and create the key if need be. A null name is the key's default value.
HRESULT WriteRegistryString(const wchar_t* pKey, const wchar_t* pName, const wchar_t* pText) noexcept;
HRESULT WriteRegistryDword(const wchar_t* pKey, const wchar_t* pName, DWORD value) noexcept;

}  // namespace zev
