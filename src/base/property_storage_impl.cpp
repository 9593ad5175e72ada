#include "base/property_storage_impl.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "base/check.h"

namespace zev {
namespace {

constexpr wchar_t kPlainTraceScope[] = L"ZEVPropertyStorageImpl";

// Null when the value is no interface or does not want to be duplicated.
ZEVInterfacePtr_T<ZEVDuplicable> AsDuplicable(const ZEVVariant& value) {
  ZEVInterfacePtr_T<ZEVDuplicable> pDuplicable;
  ZEVVariantRead(value, &pDuplicable);
  return pDuplicable;
}

}  // namespace

ZEVPropertyStorageImpl::ZEVPropertyStorageImpl() : ZEVPropertyStorageImpl(kPlainTraceScope, ZEV_ACCESS_DENIED) {}

ZEVPropertyStorageImpl::ZEVPropertyStorageImpl(const wchar_t* pTraceScope, ZEV_RESULT toleratedRefusal)
    : m_pStorageTraceScope(pTraceScope), m_toleratedRefusal(toleratedRefusal) {}

ZEV_RESULT ZEVPropertyStorageImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVPropertyStorage>(this, iid, ppInterface);
}

ZEV_RESULT ZEVPropertyStorageImpl::SetProperty(const wchar_t* pName, ZEVVariant value) try {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(pName);
  ZEVScopedVariant copy;
  ZEV_CHECK_RESULT(ZEVVariantCopy(&copy, &value), L"Property=%s", pName);

  if (const auto entry = m_propertyValues.find(std::wstring_view(pName)); entry != m_propertyValues.end()) {
    entry->second = std::move(copy);
  } else {
    m_propertyValues.emplace(pName, std::move(copy));
  }
  OnPropertyChanged(pName);
  NotifyObservers(&ZEVPropertyStorageObserver::OnPropertyChanged, pName);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVPropertyStorageImpl::GetProperty(const wchar_t* pName, ZEVVariant* pValue) {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(pName);
  ZEV_CHECK_POINTER(pValue);
  const ZEVVariant* pStored = FindStoredProperty(pName);
  return pStored != nullptr ? ZEVVariantCopy(pValue, pStored) : ZEV_NOT_FOUND;
}

bool ZEVPropertyStorageImpl::HasProperty(const wchar_t* pName) {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK(pName != nullptr, false, L"pName != NULL");
  return FindStoredProperty(pName) != nullptr;
}

size_t ZEVPropertyStorageImpl::GetPropertyCount() { return m_propertyValues.size(); }

ZEV_RESULT ZEVPropertyStorageImpl::GetPropertyAt(size_t index, wchar_t* name, size_t nameSize, ZEVVariant* pValue) {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(pValue);
  ZEV_CHECK(nameSize != 0, ZEV_INVALID_ARG);
  if (index >= m_propertyValues.size()) return ZEV_INVALID_ARG;

  const auto& [storedName, value] = *std::next(m_propertyValues.begin(), static_cast<ptrdiff_t>(index));
  name[storedName.copy(name, nameSize - 1)] = L'\0';
  return ZEVVariantCopy(pValue, &value);
}

ZEV_RESULT ZEVPropertyStorageImpl::Clear() {
  // The values go once the map is empty, since releasing an interface may lead back here.
  std::exchange(m_propertyValues, {});
  return ZEV_OK;
}

ZEV_RESULT ZEVPropertyStorageImpl::AddTo(ZEVPropertyStorage* pDest, bool overwrite, bool deep) try {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(pDest);

  // The destination's observers may change this storage, so the walk holds a name and not an iterator.
  std::wstring name;
  for (auto entry = m_propertyValues.begin(); entry != m_propertyValues.end();
       entry = m_propertyValues.upper_bound(name)) {
    name = entry->first;
    if (!overwrite && pDest->HasProperty(name.c_str())) continue;

    ZEVVariant value = entry->second;
    ZEVInterfacePtr pDuplicate;
    if (const auto pDuplicable = deep ? AsDuplicable(value) : nullptr) {
      ZEV_CHECK_RESULT(pDuplicable->Duplicate(pDuplicate.Receive()), L"AddTo() - failed to duplicate buffer=%s",
                       name.c_str());
      value = ZEVVariantView(pDuplicate);
    }

    const ZEV_RESULT result = pDest->SetProperty(name.c_str(), value);
    if (result == m_toleratedRefusal) continue;
    ZEV_CHECK_RESULT(result, L"AddTo() - failed to copy property=%s", name.c_str());
  }
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVPropertyStorageImpl::CopyTo(ZEVPropertyStorage* pDest, bool deep) {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(pDest);
  if (pDest == this) return ZEV_OK;
  pDest->Clear();
  return AddTo(pDest, true, deep);
}

void ZEVPropertyStorageImpl::AddObserver(ZEVPropertyStorageObserver* pObserver) {
  ZEVObservableImpl::AddObserver(pObserver);
}

void ZEVPropertyStorageImpl::RemoveObserver(ZEVPropertyStorageObserver* pObserver) {
  ZEVObservableImpl::RemoveObserver(pObserver);
}

const ZEVVariant* ZEVPropertyStorageImpl::FindStoredProperty(const wchar_t* pName) const {
  const auto entry = m_propertyValues.find(std::wstring_view(pName));
  return entry != m_propertyValues.end() ? &entry->second : nullptr;
}

}  // namespace zev
