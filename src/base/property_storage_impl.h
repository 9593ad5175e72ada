// The plain property storage, as a mix-in: any name, any value. The owner serialises calls.
#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>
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

  // As much as a picture's properties take, entries and code units of their names.
  static constexpr size_t kFirstRoom = 8;
  static constexpr size_t kFirstNameRoom = 256;

  // Lends its own block, of `Count` elements, to the first allocation that fits while the block is free, and takes the
  // others from the heap.
  template <typename Element, size_t Count>
  class FirstBlockResource final : public std::pmr::memory_resource {
   private:
    static_assert(alignof(Element) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    // Only elements are allocated, which need no more than the heap's alignment.
    void* do_allocate(size_t bytes, size_t /*alignment*/) override {
      if (m_lent || bytes > m_block.size()) return ::operator new(bytes);
      m_lent = true;
      return m_block.data();
    }
    void do_deallocate(void* pBlock, size_t /*bytes*/, size_t /*alignment*/) override {
      if (pBlock == m_block.data()) {
        m_lent = false;
      } else {
        ::operator delete(pBlock);
      }
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    alignas(Element) std::array<std::byte, Count * sizeof(Element)> m_block;
    bool m_lent = false;
  };

  using Entries = std::pmr::vector<Entry>;

  std::wstring_view NameOf(const Entry& entry) const { return {m_names.data() + entry.nameOffset, entry.nameLength}; }
  // The first entry whose name is not less than, or greater than, the given one.
  Entries::iterator LowerBound(std::wstring_view name);
  Entries::const_iterator LowerBound(std::wstring_view name) const;
  size_t UpperBound(std::wstring_view name) const;

  const wchar_t* m_pStorageTraceScope;
  ZEV_RESULT m_toleratedRefusal;
  // Data objects get their handful of properties anew for every frame: the first room for them is part of the
  // storage, so that such an object takes no memory from the heap for its properties.
  FirstBlockResource<Entry, kFirstRoom> m_entryRoom;
  FirstBlockResource<wchar_t, kFirstNameRoom + 1> m_nameRoom;  // and the terminating null
  // Sorted by name in code units. These two take memory for all the properties at once, where a tree would take two
  // blocks for each.
  Entries m_entries{&m_entryRoom};
  std::pmr::wstring m_names{&m_nameRoom};  // of all the entries, one after the other
};

// Joins the storage to a counted base: the ZEVInterfaceImpl of an interface that inherits its own bases virtually.
template <typename Base>
class ZEVPropertyStorageImpl_T : public Base, public ZEVPropertyStorageImpl {};

}  // namespace zev
