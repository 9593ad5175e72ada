#include "base/property_storage_impl.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <utility>

#include "base/check.h"

namespace zev {
namespace {

constexpr wchar_t kPlainTraceScope[] = L"ZEVPropertyStorageImpl";
constexpr size_t kWalkRoom = 1024;  // bytes, for the copies of the names that AddTo walks through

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

  const std::wstring_view name(pName);
  if (const auto entry = LowerBound(name); entry != m_entries.end() && NameOf(*entry) == name) {
    entry->value = std::move(copy);
  } else {
    // Room first, so that nothing has changed when memory runs out.
    const auto index = entry - m_entries.begin();
    if (m_entries.size() == m_entries.capacity()) m_entries.reserve(std::max(kFirstRoom, 2 * m_entries.size()));
    m_names.reserve(std::max(kFirstNameRoom, m_names.size() + name.size()));
    const size_t offset = m_names.size();
    m_names.append(name);
    m_entries.insert(m_entries.begin() + index, Entry{offset, name.size(), std::move(copy)});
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

size_t ZEVPropertyStorageImpl::GetPropertyCount() { return m_entries.size(); }

ZEV_RESULT ZEVPropertyStorageImpl::GetPropertyAt(size_t index, wchar_t* name, size_t nameSize, ZEVVariant* pValue) {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(pValue);
  ZEV_CHECK(nameSize != 0, ZEV_INVALID_ARG);
  if (index >= m_entries.size()) return ZEV_INVALID_ARG;

  const Entry& entry = m_entries[index];
  name[NameOf(entry).copy(name, nameSize - 1)] = L'\0';
  return ZEVVariantCopy(pValue, &entry.value);
}

ZEV_RESULT ZEVPropertyStorageImpl::Clear() {
  // The values go once the storage is empty, since releasing an interface may lead back here.
  const Entries entries = std::move(m_entries);
  m_entries.clear();
  m_names.clear();
  return ZEV_OK;
}

ZEV_RESULT ZEVPropertyStorageImpl::AddTo(ZEVPropertyStorage* pDest, bool overwrite, bool deep) try {
  const wchar_t* const kTraceScope = m_pStorageTraceScope;
  ZEV_CHECK_POINTER(pDest);

  // The destination's observers may change this storage, so the walk holds a name and not an iterator. The copies of
  // the names take their memory on the stack while they fit.
  std::array<std::byte, kWalkRoom> room;
  std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
  std::pmr::wstring name(&arena);
  for (size_t index = 0; index < m_entries.size(); index = UpperBound(name)) {
    name = NameOf(m_entries[index]);
    if (!overwrite && pDest->HasProperty(name.c_str())) continue;

    ZEVVariant value = m_entries[index].value;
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
  const std::wstring_view name(pName);
  const auto entry = LowerBound(name);
  return entry != m_entries.end() && NameOf(*entry) == name ? &entry->value : nullptr;
}

ZEVPropertyStorageImpl::Entries::iterator ZEVPropertyStorageImpl::LowerBound(std::wstring_view name) {
  return std::ranges::lower_bound(m_entries, name, {}, [this](const Entry& entry) { return NameOf(entry); });
}

ZEVPropertyStorageImpl::Entries::const_iterator ZEVPropertyStorageImpl::LowerBound(std::wstring_view name) const {
  return std::ranges::lower_bound(m_entries, name, {}, [this](const Entry& entry) { return NameOf(entry); });
}

size_t ZEVPropertyStorageImpl::UpperBound(std::wstring_view name) const {
  const auto next = std::ranges::upper_bound(m_entries, name, {}, [this](const Entry& entry) { return NameOf(entry); });
  return static_cast<size_t>(next - m_entries.begin());
}

}  // namespace zev
