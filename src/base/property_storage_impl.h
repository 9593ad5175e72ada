// The plain property storage, as a mix-in: any name, any value. The owner serialises calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // A name is never removed but by Clear, so its place in m_names stays valid while its entry lives.
  struct Entry {
    size_t nameOffset;
    size_t nameLength;
    ZEVScopedVariant value;
  };

  std::wstring_view NameOf(const Entry& entry) const { return {m_names.data() + entry.nameOffset, entry.nameLength}; }
  // The first entry whose name is not less than, or greater than, the given one.
  std::vector<Entry>::iterator LowerBound(std::wstring_view name);
  std::vector<Entry>::const_iterator LowerBound(std::wstring_view name) const;
  size_t UpperBound(std::wstring_view name) const;

  const wchar_t* m_pStorageTraceScope;
  ZEV_RESULT m_toleratedRefusal;
  // Sorted by name in code units. Data objects get their handful of properties anew for every frame: these two take
  // memory for all of them at once, where a tree would take two blocks for each.
  std::vector<Entry> m_entries;
  std::wstring m_names;  // of all the entries, one after the other
};

// Joins the storage to a counted base: the ZEVInterfaceImpl of an interface that inherits its own bases virtually.
template <typename Base>
class ZEVPropertyStorageImpl_T : public Base, public ZEVPropertyStorageImpl {};

}  // namespace zev
