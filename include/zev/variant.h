// The tagged value that properties hold. A plain value: threads that share one need their owner's lock.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "zev/interface.h"

namespace zev {

enum ZEV_VARIANT_TYPE : int32_t {
  ZEV_VARIANT_EMPTY = 0,
  ZEV_VARIANT_BOOL = 1,
  ZEV_VARIANT_INT64 = 2,
  ZEV_VARIANT_DOUBLE = 3,
  ZEV_VARIANT_RECT = 4,
  ZEV_VARIANT_SIZE = 5,
  ZEV_VARIANT_POINT = 6,
  ZEV_VARIANT_RATE = 7,
  ZEV_VARIANT_RATIO = 8,
  ZEV_VARIANT_COLOR = 9,
  ZEV_VARIANT_STRING = 10,
  ZEV_VARIANT_WSTRING = 11,
  ZEV_VARIANT_INTERFACE = 12,
};

// The record as it crosses interfaces. Copying it copies bits only: a callee duplicates what it keeps.
struct ZEVVariant {
  ZEV_VARIANT_TYPE type = ZEV_VARIANT_EMPTY;
  union {
    ZEVRect rectValue{};
    bool boolValue;
    int64_t int64Value;
    double doubleValue;
    ZEVSize sizeValue;
    ZEVPoint pointValue;
    ZEVRate rateValue;
    ZEVRatio ratioValue;
    ZEVColor colorValue;
    char* stringValue;  // UTF-8
    wchar_t* wstringValue;
    ZEVInterface* pInterface;  // may be null
  };
};
static_assert(sizeof(ZEVVariant) == 24 && offsetof(ZEVVariant, int64Value) == 8);
static_assert(std::is_trivially_copyable_v<ZEVVariant>);

// Init is for raw storage. Everything else first frees what the destination held, which may be the source's own text
// or interface.
ZEV_RESULT ZEVVariantInit(ZEVVariant* pVariant) noexcept;
ZEV_RESULT ZEVVariantClear(ZEVVariant* pVariant) noexcept;
ZEV_RESULT ZEVVariantCopy(ZEVVariant* pDest, const ZEVVariant* pSrc) noexcept;

ZEV_RESULT ZEVVariantAssignBool(ZEVVariant* pDest, bool value) noexcept;
ZEV_RESULT ZEVVariantAssignInt64(ZEVVariant* pDest, int64_t value) noexcept;
ZEV_RESULT ZEVVariantAssignDouble(ZEVVariant* pDest, double value) noexcept;
ZEV_RESULT ZEVVariantAssignRect(ZEVVariant* pDest, const ZEVRect& value) noexcept;
ZEV_RESULT ZEVVariantAssignSize(ZEVVariant* pDest, const ZEVSize& value) noexcept;
ZEV_RESULT ZEVVariantAssignPoint(ZEVVariant* pDest, const ZEVPoint& value) noexcept;
ZEV_RESULT ZEVVariantAssignRate(ZEVVariant* pDest, const ZEVRate& value) noexcept;
ZEV_RESULT ZEVVariantAssignRatio(ZEVVariant* pDest, const ZEVRatio& value) noexcept;
ZEV_RESULT ZEVVariantAssignColor(ZEVVariant* pDest, const ZEVColor& value) noexcept;
ZEV_RESULT ZEVVariantAssignString(ZEVVariant* pDest, const char* pValue) noexcept;
ZEV_RESULT ZEVVariantAssignString(ZEVVariant* pDest, const std::string& value) noexcept;
ZEV_RESULT ZEVVariantAssignWString(ZEVVariant* pDest, const wchar_t* pValue) noexcept;
ZEV_RESULT ZEVVariantAssignWString(ZEVVariant* pDest, const std::wstring& value) noexcept;
ZEV_RESULT ZEVVariantAssignInterface(ZEVVariant* pDest, ZEVInterface* pValue) noexcept;

// Values of different types are never equal.
ZEV_RESULT ZEVVariantCompare(const ZEVVariant* pFirst, const ZEVVariant* pSecond, bool* pEqual) noexcept;

// Converts among the number types, and between text and everything but an interface; in place when pSrc is null.
// ZEV_INVALID_ARG leaves pDest empty when the types do not convert, and with a fall-back when a text does not parse.
ZEV_RESULT ZEVVariantChangeType(ZEVVariant* pDest, const ZEVVariant* pSrc, ZEV_VARIANT_TYPE newType) noexcept;

// 0 when the value does not convert.
int64_t ZEVVariantToInt64(const ZEVVariant& variant) noexcept;

// A copy for a caller who frees it with ZEVVariantFreeString. Null for null, and when memory runs out.
wchar_t* ZEVVariantDuplicateWString(const wchar_t* pText) noexcept;
void ZEVVariantFreeString(void* pText) noexcept;

template <typename T>
concept ZEVVariantInteger = (std::integral<T> && !std::same_as<T, bool>) || std::is_enum_v<T>;

// A record that shows a C++ value and borrows its text or interface: good for passing, never to be cleared.
inline ZEVVariant ZEVVariantView(const ZEVVariant& value) { return value; }
inline ZEVVariant ZEVVariantView(int64_t value) { return {.type = ZEV_VARIANT_INT64, .int64Value = value}; }
inline ZEVVariant ZEVVariantView(double value) { return {.type = ZEV_VARIANT_DOUBLE, .doubleValue = value}; }
ZEVVariant ZEVVariantView(ZEVVariantInteger auto value) { return ZEVVariantView(static_cast<int64_t>(value)); }
// A template, so that a stray pointer does not pass for a bool.
ZEVVariant ZEVVariantView(std::same_as<bool> auto value) {
  ZEVVariant view = {.type = ZEV_VARIANT_BOOL};
  view.boolValue = value;
  return view;
}
inline ZEVVariant ZEVVariantView(const ZEVRect& value) { return {.type = ZEV_VARIANT_RECT, .rectValue = value}; }
inline ZEVVariant ZEVVariantView(ZEVSize value) { return {.type = ZEV_VARIANT_SIZE, .sizeValue = value}; }
inline ZEVVariant ZEVVariantView(ZEVPoint value) { return {.type = ZEV_VARIANT_POINT, .pointValue = value}; }
inline ZEVVariant ZEVVariantView(ZEVRate value) { return {.type = ZEV_VARIANT_RATE, .rateValue = value}; }
inline ZEVVariant ZEVVariantView(ZEVRatio value) { return {.type = ZEV_VARIANT_RATIO, .ratioValue = value}; }
inline ZEVVariant ZEVVariantView(ZEVColor value) { return {.type = ZEV_VARIANT_COLOR, .colorValue = value}; }
inline ZEVVariant ZEVVariantView(const char* pValue) {
  return {.type = ZEV_VARIANT_STRING, .stringValue = const_cast<char*>(pValue)};
}
inline ZEVVariant ZEVVariantView(const wchar_t* pValue) {
  return {.type = ZEV_VARIANT_WSTRING, .wstringValue = const_cast<wchar_t*>(pValue)};
}
inline ZEVVariant ZEVVariantView(const std::string& value) { return ZEVVariantView(value.c_str()); }
inline ZEVVariant ZEVVariantView(const std::wstring& value) { return ZEVVariantView(value.c_str()); }
inline ZEVVariant ZEVVariantView(ZEVInterface* pValue) { return {.type = ZEV_VARIANT_INTERFACE, .pInterface = pValue}; }

template <typename T>
concept ZEVVariantValue = requires(const T& value) {
  ZEVVariantView(value);
};

template <typename T>
concept ZEVNonVariant = !std::derived_from<T, ZEVVariant>;

// A variant that owns its text or interface, and goes wherever a ZEVVariant does. Building or copying one throws when
// there is no memory for its text.
class ZEVScopedVariant : public ZEVVariant {
 public:
  ZEVScopedVariant() = default;
  template <ZEVVariantValue T>
  ZEVScopedVariant(const T& value) {
    CopyFrom(ZEVVariantView(value));
  }
  ZEVScopedVariant(const ZEVScopedVariant& other) : ZEVScopedVariant(ZEVVariantView(other)) {}
  ZEVScopedVariant(ZEVScopedVariant&& other) noexcept : ZEVVariant(other) { other.type = ZEV_VARIANT_EMPTY; }
  ~ZEVScopedVariant() { ZEVVariantClear(this); }

  ZEVScopedVariant& operator=(ZEVScopedVariant other) noexcept {
    std::swap<ZEVVariant>(*this, other);
    return *this;
  }

 private:
  void CopyFrom(const ZEVVariant& source);
};

// Reads a variant as a C++ value, converting it if need be. What does not convert reads as 0, empty or null; an integer
// keeps its low bits. Throws when there is no memory for a text.
template <ZEVVariantInteger T>
void ZEVVariantRead(const ZEVVariant& variant, T* pValue) {
  *pValue = static_cast<T>(ZEVVariantToInt64(variant));
}
template <typename T>
void ZEVVariantRead(const ZEVVariant& variant, ZEVInterfacePtr_T<T>* pValue) {
  *pValue = ZEVInterfacePtr_T<T>(variant.type == ZEV_VARIANT_INTERFACE ? variant.pInterface : nullptr);
}
void ZEVVariantRead(const ZEVVariant& variant, bool* pValue);
void ZEVVariantRead(const ZEVVariant& variant, double* pValue);
void ZEVVariantRead(const ZEVVariant& variant, ZEVRect* pValue);
void ZEVVariantRead(const ZEVVariant& variant, ZEVSize* pValue);
void ZEVVariantRead(const ZEVVariant& variant, ZEVPoint* pValue);
void ZEVVariantRead(const ZEVVariant& variant, ZEVRate* pValue);
void ZEVVariantRead(const ZEVVariant& variant, ZEVRatio* pValue);
void ZEVVariantRead(const ZEVVariant& variant, ZEVColor* pValue);
void ZEVVariantRead(const ZEVVariant& variant, std::string* pValue);
void ZEVVariantRead(const ZEVVariant& variant, std::wstring* pValue);

}  // namespace zev
