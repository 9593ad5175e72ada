// The validated property storage of components, as a mix-in, and the rows of its table. The owner serialises calls.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/property_storage_impl.h"
#include "zev/property_storage_ex.h"

namespace zev {

// Converts a value to a declared type. With an enumeration it must be the number or the name of one of the rows.
ZEV_RESULT CastVariantToZEVProperty(ZEVVariant* pDest, const ZEVVariant& value, ZEV_VARIANT_TYPE type,
                                    int32_t contentType, const ZEVPropertyEnumEntry* pEnumDescription) noexcept;

// One declaration: `{L"Size", L"Pool size", ZEV_VARIANT_INT64, 0, 8, 1, 64, ZEV_PROPERTY_ACCESS_FULL, nullptr}`.
// The three values are converted to the type. `{}` gives none, but as a number's bound it means 0.
class ZEVPropertyInfoImpl : public ZEVPropertyInfo {
 public:
  ZEVPropertyInfoImpl(const wchar_t* pName, const wchar_t* pDescription, ZEV_VARIANT_TYPE valueType, int32_t content,
                      const ZEVScopedVariant& initial, const ZEVScopedVariant& min, const ZEVScopedVariant& max,
                      int32_t access, const ZEVPropertyEnumEntry* pEnumeration = nullptr);
  ZEVPropertyInfoImpl(const wchar_t* pName, const wchar_t* pDescription, ZEV_VARIANT_TYPE valueType, int32_t content,
                      const ZEVScopedVariant& initial, const ZEVScopedVariant& min, const ZEVScopedVariant& max,
                      bool fullAccess, const ZEVPropertyEnumEntry* pEnumeration = nullptr);
  ZEVPropertyInfoImpl(const ZEVPropertyInfoImpl&) = delete;
  ZEVPropertyInfoImpl& operator=(const ZEVPropertyInfoImpl&) = delete;

 private:
  std::wstring m_name;
  std::wstring m_description;
};

// Calls OnPropertyChanged and the observers only when a stored value really changes.
class ZEVPropertyStorageExImpl : public ZEVPropertyStorageImpl, public virtual ZEVPropertyStorageEx {
 public:
  ZEVPropertyStorageExImpl();

  using ZEVPropertyStorage::GetProperty;
  using ZEVPropertyStorage::SetProperty;

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  ZEV_RESULT ZEV_CALL SetProperty(const wchar_t* name, ZEVVariant value) override;
  ZEV_RESULT ZEV_CALL GetProperty(const wchar_t* name, ZEVVariant* pValue) override;
  bool ZEV_CALL HasProperty(const wchar_t* name) override;

  size_t ZEV_CALL GetPropertiesInfoCount() override;
  ZEV_RESULT ZEV_CALL GetPropertyInfo(const wchar_t* name, const ZEVPropertyInfo** ppParamInfo) override;
  ZEV_RESULT ZEV_CALL GetPropertyInfo(size_t index, const ZEVPropertyInfo** ppParamInfo) override;
  ZEV_RESULT ZEV_CALL ValidateProperty(const wchar_t* name, ZEVVariant value, ZEVVariant* pOutValidated) override;

  // The table must outlive the storage.
  ZEV_RESULT SetPropertiesInfo(const ZEVPropertyInfoImpl* pPropertiesInfo, size_t count) noexcept;

  // The owner's own access: validated like any other, but not subject to the access rights.
  ZEV_RESULT SetPropertyInternal(const wchar_t* name, ZEVVariant value) noexcept;
  ZEV_RESULT GetPropertyInternal(const wchar_t* name, ZEVVariant* pValue) noexcept;

  template <ZEVNonVariant T>
  ZEV_RESULT SetPropertyInternal(const wchar_t* name, const T& value) noexcept {
    return SetPropertyInternal(name, ZEVVariantView(value));
  }

  template <ZEVNonVariant T>
  ZEV_RESULT GetPropertyInternal(const wchar_t* name, T* pValue) {
    ZEVScopedVariant variant;
    const ZEV_RESULT result = GetPropertyInternal(name, &variant);
    if (result == ZEV_OK) ZEVVariantRead(variant, pValue);
    return result;
  }

 private:
  // Each lookup of a declaration serves the whole call; these take the declaration of the name.
  ZEV_RESULT CheckPropertyAccess(const wchar_t* name, ZEV_PROPERTY_ACCESS_TYPE access, const ZEVPropertyInfo** ppInfo);
  static ZEV_RESULT Validate(const wchar_t* name, const ZEVPropertyInfo* pInfo, const ZEVVariant& value,
                             ZEVVariant* pOutValidated) noexcept;
  ZEV_RESULT Store(const wchar_t* name, const ZEVPropertyInfo* pInfo, ZEVVariant value) noexcept;
  ZEV_RESULT Load(const wchar_t* name, const ZEVPropertyInfo* pInfo, ZEVVariant* pValue) noexcept;

  struct NamedInfo {
    std::wstring_view name;  // the row's own, measured once
    const ZEVPropertyInfo* pInfo;
  };

  std::span<const ZEVPropertyInfoImpl> m_propertiesInfo;
  // The table's rows sorted by name, the first of equal names first, so that the lookups of every frame need no walk
  // through the whole table. Empty when there was no memory for it: the table is then walked.
  std::vector<NamedInfo> m_infoByName;
};

// Joins the storage to a counted base, usually ZEVInterfaceImpl<ZEVComponent>.
template <typename Base>
class ZEVPropertyStorageExImpl_T : public Base, public ZEVPropertyStorageExImpl {};

}  // namespace zev
