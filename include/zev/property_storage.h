// Named values with observers, which every data object, context and component carries. The owner serialises calls;
// observers are told on the thread that set the value.
#pragma once

#include <cstddef>

#include "zev/interface.h"
#include "zev/variant.h"

namespace zev {

class ZEVPropertyStorageObserver {
 public:
  virtual void ZEV_CALL OnPropertyChanged(const wchar_t* name) = 0;

 protected:
  ~ZEVPropertyStorageObserver() = default;
};

// Inherited virtually.
class ZEVPropertyStorage : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xC7CEC05B, 0xCFB9, 0x48AF, {0xAC, 0xE3, 0xF6, 0x8D, 0xF8, 0x39, 0x5F, 0xE3}};

  // The storage keeps a copy of the value.
  virtual ZEV_RESULT ZEV_CALL SetProperty(const wchar_t* name, ZEVVariant value) = 0;

  // Replaces *pValue by a copy that the caller clears. ZEV_NOT_FOUND for an unknown name.
  virtual ZEV_RESULT ZEV_CALL GetProperty(const wchar_t* name, ZEVVariant* pValue) = 0;
  virtual bool ZEV_CALL HasProperty(const wchar_t* name) = 0;

  // The stored values in the order of their names' code units. A name that does not fit is cut.
  virtual size_t ZEV_CALL GetPropertyCount() = 0;
  virtual ZEV_RESULT ZEV_CALL GetPropertyAt(size_t index, wchar_t* name, size_t nameSize, ZEVVariant* pValue) = 0;

  // Observers are not told.
  virtual ZEV_RESULT ZEV_CALL Clear() = 0;

  // Interface values are shared, unless `deep` is set and they are ZEVDuplicable. CopyTo clears pDest first.
  virtual ZEV_RESULT ZEV_CALL AddTo(ZEVPropertyStorage* pDest, bool overwrite, bool deep) = 0;
  virtual ZEV_RESULT ZEV_CALL CopyTo(ZEVPropertyStorage* pDest, bool deep) = 0;

  virtual void ZEV_CALL AddObserver(ZEVPropertyStorageObserver* pObserver) = 0;
  virtual void ZEV_CALL RemoveObserver(ZEVPropertyStorageObserver* pObserver) = 0;

  // Stores a number, an enumeration value, a record, a text or an interface.
  template <ZEVNonVariant T>
  ZEV_RESULT SetProperty(const wchar_t* name, const T& value) {
    return SetProperty(name, ZEVVariantView(value));
  }

  // Reads one by the rules of ZEVVariantRead. *pValue is written only on success.
  template <ZEVNonVariant T>
  ZEV_RESULT GetProperty(const wchar_t* name, T* pValue) {
    ZEVScopedVariant variant;
    const ZEV_RESULT result = GetProperty(name, &variant);
    if (result == ZEV_OK) ZEVVariantRead(variant, pValue);
    return result;
  }
};
using ZEVPropertyStoragePtr = ZEVInterfacePtr_T<ZEVPropertyStorage>;

// Answered by an interface value that wants to be duplicated when its storage is copied deeply.
class ZEVDuplicable : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xBAE69A4D, 0xD445, 0x4851, {0x9B, 0xC1, 0x3F, 0xF7, 0xE1, 0xB5, 0x5F, 0xCB}};

  virtual ZEV_RESULT ZEV_CALL Duplicate(ZEVInterface** ppDuplicate) = 0;
};

}  // namespace zev
