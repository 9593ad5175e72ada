/*
 * Keeps named values that must match a declared table of types, bounds, defaults and access
 * rights. A public write looks up the declaration, checks the rights, converts and range-checks
 * the value, and reaches the base storage only if it differs from what is stored. A read answers
 * the stored value or else the declared default. The owner's internal calls skip the check of the
 * rights. SetPropertiesInfo must come first, since declarations are found through the table and
 * its sorted index, both of which refer to the caller's rows.
 */
#include "base/property_storage_ex_impl.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string_view>

#include "base/check.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVPropertyStorageExImpl";

std::span<const ZEVPropertyEnumEntry> RowsOf(const ZEVPropertyEnumEntry* pEnumDescription) {
  // The table ends at a row with a null name, which is not counted.
  size_t count = 0;
  while (pEnumDescription[count].name != nullptr) ++count;
  return {pEnumDescription, count};
}

ZEV_RESULT CastToEnumeration(ZEVVariant* pDest, const ZEVVariant& value, std::span<const ZEVPropertyEnumEntry> rows) {
  ZEVScopedVariant number;
  // Numbers are tried first: with rows Low = 0 and High = 1, the number 1 is found by value. A
  // number that matches no row is not yet refused, since its text may still be a row's name.
  if (ZEVVariantChangeType(&number, &value, ZEV_VARIANT_INT64) == ZEV_OK) {
    for (const ZEVPropertyEnumEntry& row : rows) {
      if (row.value == number.int64Value) return ZEVVariantAssignInt64(pDest, row.value);
    }
  }

  // pDest holds the text while the names are compared, so after ZEV_INVALID_ARG it is left with
  // that text rather than a row's value.
  if (const ZEV_RESULT result = ZEVVariantChangeType(pDest, &value, ZEV_VARIANT_WSTRING); result != ZEV_OK) {
    return result;
  }
  for (const ZEVPropertyEnumEntry& row : rows) {
    if (std::wstring_view(row.name) == pDest->wstringValue) return ZEVVariantAssignInt64(pDest, row.value);
  }
  return ZEV_INVALID_ARG;
}

// The default of a declaration whose own does not convert.
ZEVScopedVariant FallbackDefault(const ZEVPropertyInfo& info) {
  switch (info.type) {
    case ZEV_VARIANT_BOOL: return false;
    // An enumeration falls back to its first row, since 0 need not be one of its values.
    case ZEV_VARIANT_INT64: return info.pEnumDescription != nullptr ? info.pEnumDescription->value : 0;
    case ZEV_VARIANT_DOUBLE: return 0.0;
    case ZEV_VARIANT_RECT: return ZEVRect{};
    case ZEV_VARIANT_SIZE: return ZEVSize{};
    case ZEV_VARIANT_POINT: return ZEVPoint{};
    case ZEV_VARIANT_RATE: return ZEVRate{};
    case ZEV_VARIANT_RATIO: return ZEVRatio{};
    case ZEV_VARIANT_COLOR: return ZEVColor{0, 0, 0, 255};
    case ZEV_VARIANT_STRING: return "";
    case ZEV_VARIANT_WSTRING: return L"";
    default: return {};
  }
}

// The same for a bound. Empty for the types that have no range.
ZEVScopedVariant FallbackBound(const ZEVPropertyInfo& info, int32_t limit) {
  // An enumeration gets no bounds, as its rows already limit it.
  if (info.type == ZEV_VARIANT_INT64 && info.pEnumDescription == nullptr) return limit;
  if (info.type == ZEV_VARIANT_DOUBLE) return static_cast<double>(limit);
  if (info.type == ZEV_VARIANT_SIZE) return ZEVSize{};
  return {};
}

ZEVScopedVariant CastOr(const ZEVPropertyInfo& info, const ZEVVariant& given, const ZEVScopedVariant& fallback) {
  ZEVScopedVariant cast;
  const ZEV_RESULT result = CastVariantToZEVProperty(&cast, given, info.type, info.contentType, info.pEnumDescription);
  // Lack of memory says nothing about the value, so it fails the construction instead of quietly
  // giving the fallback.
  if (result == ZEV_OUT_OF_MEMORY) throw std::bad_alloc();
  return result == ZEV_OK ? cast : fallback;
}

ZEVScopedVariant BoundFrom(const ZEVPropertyInfo& info, const ZEVVariant& given, int32_t limit) {
  const ZEVScopedVariant fallback = FallbackBound(info, limit);
  // For a type without a range the given bound is ignored, even if it would convert.
  return fallback.type != ZEV_VARIANT_EMPTY ? CastOr(info, given, fallback) : fallback;
}

// Written so that a NaN, which is neither below nor above anything, is inside.
template <typename T>
bool IsOutside(T value, T min, T max) {
  return value < min || value > max;
}

bool IsOutOfRange(const ZEVVariant& value, const ZEVVariant& min, const ZEVVariant& max) {
  // Bounds of another type, such as the empty ones of an enumeration, mean that there is no range.
  if (min.type != value.type || max.type != value.type) return false;
  switch (value.type) {
    case ZEV_VARIANT_INT64: return IsOutside(value.int64Value, min.int64Value, max.int64Value);
    case ZEV_VARIANT_DOUBLE: return IsOutside(value.doubleValue, min.doubleValue, max.doubleValue);
    case ZEV_VARIANT_SIZE:
      // One side outside is enough: 100 by 5 exceeds a maximum of 50 by 50.
      return IsOutside(value.sizeValue.width, min.sizeValue.width, max.sizeValue.width) ||
             IsOutside(value.sizeValue.height, min.sizeValue.height, max.sizeValue.height);
    default: return false;
  }
}

}  // namespace

ZEV_RESULT CastVariantToZEVProperty(ZEVVariant* pDest, const ZEVVariant& value, ZEV_VARIANT_TYPE type,
                                    int32_t /*contentType*/, const ZEVPropertyEnumEntry* pEnumDescription) noexcept {
  ZEV_CHECK_POINTER(pDest);
  if (type != ZEV_VARIANT_INT64 || pEnumDescription == nullptr) return ZEVVariantChangeType(pDest, &value, type);
  return CastToEnumeration(pDest, value, RowsOf(pEnumDescription));
}

ZEVPropertyInfoImpl::ZEVPropertyInfoImpl(const wchar_t* pName, const wchar_t* pDescription, ZEV_VARIANT_TYPE valueType,
                                         int32_t content, const ZEVScopedVariant& initial, const ZEVScopedVariant& min,
                                         const ZEVScopedVariant& max, int32_t access,
                                         const ZEVPropertyEnumEntry* pEnumeration)
    : m_name(pName), m_description(pDescription) {
  // The base's pointers refer to this object's own strings. A member-wise copy would point into
  // another row's strings, which is why rows cannot be copied.
  name = m_name.c_str();
  desc = m_description.c_str();
  type = valueType;
  contentType = content;
  accessType = access;
  pEnumDescription = pEnumeration;
  // The casts read the type, content type and enumeration through *this, so those fields must be
  // set before. For an INT64 row, 8, 1 and 64 are kept as given, while a minimum that does not
  // convert becomes INT32_MIN.
  defaultValue = CastOr(*this, initial, FallbackDefault(*this));
  minValue = BoundFrom(*this, min, INT32_MIN);
  maxValue = BoundFrom(*this, max, INT32_MAX);
}

// A bool argument selects this overload and an integer the other.
ZEVPropertyInfoImpl::ZEVPropertyInfoImpl(const wchar_t* pName, const wchar_t* pDescription, ZEV_VARIANT_TYPE valueType,
                                         int32_t content, const ZEVScopedVariant& initial, const ZEVScopedVariant& min,
                                         const ZEVScopedVariant& max, bool fullAccess,
                                         const ZEVPropertyEnumEntry* pEnumeration)
    : ZEVPropertyInfoImpl(pName, pDescription, valueType, content, initial, min, max,
                          fullAccess ? ZEV_PROPERTY_ACCESS_FULL : ZEV_PROPERTY_ACCESS_READ_WRITE, pEnumeration) {}

ZEVPropertyStorageExImpl::ZEVPropertyStorageExImpl() : ZEVPropertyStorageImpl(kTraceScope, ZEV_INVALID_ARG) {}

ZEV_RESULT ZEVPropertyStorageExImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVPropertyStorageEx, ZEVPropertyStorage>(this, iid, ppInterface);
}

ZEV_RESULT ZEVPropertyStorageExImpl::SetProperty(const wchar_t* name, ZEVVariant value) {
  ZEV_CHECK_POINTER(name);
  const ZEVPropertyInfo* pInfo = nullptr;
  // The rights come before the value, so a bad value for a property without write access gives
  // ZEV_ACCESS_DENIED.
  const ZEV_RESULT access = CheckPropertyAccess(name, ZEV_PROPERTY_ACCESS_WRITE, &pInfo);
  return access == ZEV_OK ? Store(name, pInfo, value) : access;
}

ZEV_RESULT ZEVPropertyStorageExImpl::GetProperty(const wchar_t* name, ZEVVariant* pValue) {
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(pValue);
  const ZEVPropertyInfo* pInfo = nullptr;
  const ZEV_RESULT access = CheckPropertyAccess(name, ZEV_PROPERTY_ACCESS_READ, &pInfo);
  return access == ZEV_OK ? Load(name, pInfo, pValue) : access;
}

// True for a declared property even if no value was ever stored.
bool ZEVPropertyStorageExImpl::HasProperty(const wchar_t* name) {
  const ZEVPropertyInfo* pInfo = nullptr;
  return GetPropertyInfo(name, &pInfo) == ZEV_OK;
}

size_t ZEVPropertyStorageExImpl::GetPropertiesInfoCount() { return m_propertiesInfo.size(); }

ZEV_RESULT ZEVPropertyStorageExImpl::GetPropertyInfo(const wchar_t* name, const ZEVPropertyInfo** ppParamInfo) {
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(ppParamInfo);
  // Without an index the first row with the name wins, which is the same answer as the search
  // below gives.
  if (m_infoByName.empty()) {
    for (const ZEVPropertyInfo& info : m_propertiesInfo) {
      if (std::wcscmp(info.name, name) != 0) continue;
      *ppParamInfo = &info;
      return ZEV_OK;
    }
    return ZEV_NOT_FOUND;
  }
  const std::wstring_view wanted(name);
  // Finds the first entry not below the wanted name. That may be a later name or the end, so both
  // are checked.
  const auto found = std::ranges::lower_bound(m_infoByName, wanted, {}, &NamedInfo::name);
  if (found == m_infoByName.end() || found->name != wanted) return ZEV_NOT_FOUND;
  *ppParamInfo = found->pInfo;
  return ZEV_OK;
}

ZEV_RESULT ZEVPropertyStorageExImpl::GetPropertyInfo(size_t index, const ZEVPropertyInfo** ppParamInfo) {
  ZEV_CHECK_POINTER(ppParamInfo);
  if (index >= m_propertiesInfo.size()) return ZEV_INVALID_ARG;
  *ppParamInfo = &m_propertiesInfo[index];
  return ZEV_OK;
}

ZEV_RESULT ZEVPropertyStorageExImpl::ValidateProperty(const wchar_t* name, ZEVVariant value,
                                                      ZEVVariant* pOutValidated) {
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(pOutValidated);
  const ZEVPropertyInfo* pInfo = nullptr;
  // Only the declaration is needed: neither the access rights nor the stored value plays a part.
  ZEV_CHECK_RESULT(GetPropertyInfo(name, &pInfo), L"Property=%s", name);
  return Validate(name, pInfo, value, pOutValidated);
}

ZEV_RESULT ZEVPropertyStorageExImpl::SetPropertiesInfo(const ZEVPropertyInfoImpl* pPropertiesInfo,
                                                       size_t count) noexcept {
  ZEV_CHECK_POINTER(pPropertiesInfo);
  m_propertiesInfo = {pPropertiesInfo, count};
  // Old entries point into the previous table and must go even if the reservation fails.
  m_infoByName.clear();
  try {
    // Reserving everything here means that push_back need not allocate, and so cannot throw out of
    // this noexcept function.
    m_infoByName.reserve(count);
  } catch (const std::bad_alloc&) {
    return ZEV_OK;
  }
  for (const ZEVPropertyInfo& info : m_propertiesInfo) m_infoByName.push_back({info.name, &info});
  // Stable, so that rows of equal name keep their table order and lower_bound finds the one the
  // walk would. Extra memory only makes the sort faster; it also works without.
  std::ranges::stable_sort(m_infoByName, {}, &NamedInfo::name);
  return ZEV_OK;
}

ZEV_RESULT ZEVPropertyStorageExImpl::SetPropertyInternal(const wchar_t* name, ZEVVariant value) noexcept {
  ZEV_CHECK_POINTER(name);
  const ZEVPropertyInfo* pInfo = nullptr;
  ZEV_CHECK_RESULT(GetPropertyInfo(name, &pInfo), L"Property=%s", name);
  return Store(name, pInfo, value);
}

ZEV_RESULT ZEVPropertyStorageExImpl::GetPropertyInternal(const wchar_t* name, ZEVVariant* pValue) noexcept {
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(pValue);
  // A stored value is answered without looking for a declaration; only the default needs one.
  if (const ZEVVariant* pStored = FindStoredProperty(name)) return ZEVVariantCopy(pValue, pStored);
  const ZEVPropertyInfo* pInfo = nullptr;
  return GetPropertyInfo(name, &pInfo) == ZEV_OK ? ZEVVariantCopy(pValue, &pInfo->defaultValue) : ZEV_NOT_FOUND;
}

ZEV_RESULT ZEVPropertyStorageExImpl::CheckPropertyAccess(const wchar_t* name, ZEV_PROPERTY_ACCESS_TYPE access,
                                                         const ZEVPropertyInfo** ppInfo) {
  if (const ZEV_RESULT result = GetPropertyInfo(name, ppInfo); result != ZEV_OK) return result;
  return ((*ppInfo)->accessType & access) != 0 ? ZEV_OK : ZEV_ACCESS_DENIED;
}

ZEV_RESULT ZEVPropertyStorageExImpl::Validate(const wchar_t* name, const ZEVPropertyInfo* pInfo,
                                              const ZEVVariant& value, ZEVVariant* pOutValidated) noexcept {
  ZEV_CHECK_RESULT(
      CastVariantToZEVProperty(pOutValidated, value, pInfo->type, pInfo->contentType, pInfo->pEnumDescription),
      L"Property=%s", name);
  // pOutValidated keeps the converted value even when the answer is ZEV_OUT_OF_RANGE.
  return IsOutOfRange(*pOutValidated, pInfo->minValue, pInfo->maxValue) ? ZEV_OUT_OF_RANGE : ZEV_OK;
}

ZEV_RESULT ZEVPropertyStorageExImpl::Store(const wchar_t* name, const ZEVPropertyInfo* pInfo,
                                           ZEVVariant value) noexcept {
  ZEVScopedVariant validated;
  if (const ZEV_RESULT result = Validate(name, pInfo, value, &validated); result != ZEV_OK) return result;

  bool unchanged = false;
  // The converted value is compared, so writing the same number in another type can count as
  // unchanged. The default is not consulted: a first write equal to it is still stored.
  if (const ZEVVariant* pStored = FindStoredProperty(name)) ZEVVariantCompare(pStored, &validated, &unchanged);
  // The base is named explicitly, since a plain call would come back to the override above and
  // check the rights again.
  return unchanged ? ZEV_OK : ZEVPropertyStorageImpl::SetProperty(name, validated);
}

ZEV_RESULT ZEVPropertyStorageExImpl::Load(const wchar_t* name, const ZEVPropertyInfo* pInfo,
                                          ZEVVariant* pValue) noexcept {
  const ZEVVariant* pStored = FindStoredProperty(name);
  return ZEVVariantCopy(pValue, pStored != nullptr ? pStored : &pInfo->defaultValue);
}

}  // namespace zev
