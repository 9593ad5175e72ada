// The plain property storage, as a mix-in: any name, any value. The owner serialises calls.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/interface_impl.h"
#include "base/observable.h"
#include "zev/property_storage.h"

namespace zev {

class ZEVPropertyStorageImpl : public ZEVObservableImpl<ZEVPropertyStorageObserver>, public virtual ZEVPropertyStorage {
 public:
  ZEVPropertyStorageImpl();

  using ZEVPropertyStorage::GetProperty;
  using ZEVPropertyStorage::SetProperty;

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  ZEV_RESULT ZEV_CALL SetProperty(const wchar_t* pName, ZEVVariant value) override;
  ZEV_RESULT ZEV_CALL GetProperty(const wchar_t* pName, ZEVVariant* pValue) override;
  bool ZEV_CALL HasProperty(const wchar_t* pName) override;
  size_t ZEV_CALL GetPropertyCount() override;
  ZEV_RESULT ZEV_CALL GetPropertyAt(size_t index, wchar_t* name, size_t nameSize, ZEVVariant* pValue) override;
  ZEV_RESULT ZEV_CALL Clear() override;
  ZEV_RESULT ZEV_CALL AddTo(ZEVPropertyStorage* pDest, bool overwrite, bool deep) override;
  ZEV_RESULT ZEV_CALL CopyTo(ZEVPropertyStorage* pDest, bool deep) override;
  void ZEV_CALL AddObserver(ZEVPropertyStorageObserver* pObserver) override;
  void ZEV_CALL RemoveObserver(ZEVPropertyStorageObserver* pObserver) override;

  // Runs once the new value is stored, before the observers are told.
  virtual void ZEV_CALL OnPropertyChanged(const wchar_t* /*name*/) {}

 protected:
  // For a storage that reports under its own scope, and whose AddTo passes over another of the destination's refusals.
  ZEVPropertyStorageImpl(const wchar_t* pTraceScope, ZEV_RESULT toleratedRefusal);

  // Null when nothing is stored under the name.
  const ZEVVariant* FindStoredProperty(const wchar_t* pName) const;

 private:
  const wchar_t* m_pStorageTraceScope;
  ZEV_RESULT m_toleratedRefusal;
  std::map<std::wstring, ZEVScopedVariant, std::less<>> m_propertyValues;
};

// Joins the storage to a counted base: the ZEVInterfaceImpl of an interface that inherits its own bases virtually.
template <typename Base>
class ZEVPropertyStorageImpl_T : public Base, public ZEVPropertyStorageImpl {};

}  // namespace zev
