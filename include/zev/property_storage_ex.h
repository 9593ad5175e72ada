// A property storage that takes only declared names, each with a type, a default and a range. The owner serialises
// calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/property_storage.h"

namespace zev {

// An enumeration is an array of these, ended by a null name.
struct ZEVPropertyEnumEntry {
  int32_t value;
  const wchar_t* name;
};

enum ZEV_PROPERTY_ACCESS_TYPE : int32_t {
  ZEV_PROPERTY_ACCESS_PRIVATE = 0,
  ZEV_PROPERTY_ACCESS_READ = 1,
  ZEV_PROPERTY_ACCESS_WRITE = 2,
  ZEV_PROPERTY_ACCESS_READ_WRITE = 3,
  ZEV_PROPERTY_ACCESS_FULL = 255,
};

struct ZEVPropertyInfo {
  virtual ~ZEVPropertyInfo() = default;

  const wchar_t* name = nullptr;
  const wchar_t* desc = nullptr;
  ZEV_VARIANT_TYPE type = ZEV_VARIANT_EMPTY;
  int32_t contentType = 0;
  ZEVScopedVariant defaultValue;
  ZEVScopedVariant minValue;  // the bounds are for sizes and for numbers without an enumeration
  ZEVScopedVariant maxValue;
  int32_t accessType = ZEV_PROPERTY_ACCESS_FULL;
  const ZEVPropertyEnumEntry* pEnumDescription = nullptr;
};
static_assert(sizeof(void*) != 4 || sizeof(ZEVPropertyInfo) == 104);

// Inherited virtually. HasProperty answers whether a name is declared; one that was never set reads as its default.
class ZEVPropertyStorageEx : public virtual ZEVPropertyStorage {
 public:
  static constexpr GUID kIID = {0x16B8958D, 0xE943, 0x4A33, {0xA3, 0x5A, 0x88, 0x5A, 0xD8, 0x28, 0xF2, 0x67}};

  virtual size_t ZEV_CALL GetPropertiesInfoCount() = 0;
  virtual ZEV_RESULT ZEV_CALL GetPropertyInfo(const wchar_t* name, const ZEVPropertyInfo** ppParamInfo) = 0;
  virtual ZEV_RESULT ZEV_CALL GetPropertyInfo(size_t index, const ZEVPropertyInfo** ppParamInfo) = 0;

  // Converts the value to the declared type, an enumeration's name to its number, and tests the range.
  virtual ZEV_RESULT ZEV_CALL ValidateProperty(const wchar_t* name, ZEVVariant value, ZEVVariant* pOutValidated) = 0;
};
using ZEVPropertyStorageExPtr = ZEVInterfacePtr_T<ZEVPropertyStorageEx>;

}  // namespace zev
