/*
 * Stores, copies, compares and frees tagged values whose texts and interfaces belong to the
 * variant. The assigning functions first make a value that is owned, such as a duplicated text or
 * an added reference, and pass it to Replace, which puts it in place and only then frees the old
 * one. Replace reads the old type, so a variant must be initialised before anything is assigned to
 * it. Texts come from zev_alloc and go back through zev_free. Comparing converts nothing: values
 * of different types are unequal.
 */
#include "zev/variant.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/check.h"
#include "base/os.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"Variant";

template <typename Char>
Char* DuplicateText(const Char* pText) noexcept {
  // The terminator is copied too: a wide "ab" takes (2 + 1) * 2 = 6 bytes where wchar_t has two.
  const size_t size = (std::char_traits<Char>::length(pText) + 1) * sizeof(Char);
  void* pCopy = zev_alloc(size);
  return static_cast<Char*>(pCopy != nullptr ? std::memcpy(pCopy, pText, size) : nullptr);
}

// Stores a value that is already owned. The old one goes last: the new one may have been copied from it, and an
// interface's destructor may look at this variant.
ZEV_RESULT Replace(ZEVVariant* pDest, const ZEVVariant& owned) noexcept {
  const ZEVVariant old = std::exchange(*pDest, owned);
  // The old type decides how its value is given up. Types other than these three own nothing.
  if (old.type == ZEV_VARIANT_STRING) zev_free(old.stringValue);
  if (old.type == ZEV_VARIANT_WSTRING) zev_free(old.wstringValue);
  if (old.type == ZEV_VARIANT_INTERFACE && old.pInterface != nullptr) old.pInterface->Release();
  return ZEV_OK;
}

template <typename T>
ZEV_RESULT AssignPlain(ZEVVariant* pDest, const T& value) noexcept {
  ZEV_CHECK_POINTER(pDest);
  return Replace(pDest, ZEVVariantView(value));
}

template <typename Char>
ZEV_RESULT AssignText(ZEVVariant* pDest, const Char* pValue) noexcept {
  ZEV_CHECK_POINTER(pDest);
  ZEV_CHECK_POINTER(pValue);
  // The copy is made before the old value is freed, so pValue may point into the text that pDest
  // holds now.
  if (const Char* pCopy = DuplicateText(pValue)) return Replace(pDest, ZEVVariantView(pCopy));
  // Out of memory, the destination ends up empty and does not keep its old value.
  Replace(pDest, {});
  return ZEV_OUT_OF_MEMORY;
}

// Relies on the enumerators having no gaps, with empty first and interface last. A type added
// after the last one is refused by copying and comparing until this bound moves.
bool IsKnownType(ZEV_VARIANT_TYPE type) { return type >= ZEV_VARIANT_EMPTY && type <= ZEV_VARIANT_INTERFACE; }

template <typename Char>
bool AreTextsEqual(const Char* pFirst, const Char* pSecond) {
  // Two null texts are equal, but a null text differs from an empty one.
  if (pFirst == nullptr || pSecond == nullptr) return pFirst == pSecond;
  return std::basic_string_view(pFirst) == pSecond;
}

// For two variants of one type.
bool AreValuesEqual(const ZEVVariant& a, const ZEVVariant& b) {
  switch (a.type) {
    case ZEV_VARIANT_EMPTY: return true;
    case ZEV_VARIANT_BOOL: return a.boolValue == b.boolValue;
    case ZEV_VARIANT_INT64: return a.int64Value == b.int64Value;
    case ZEV_VARIANT_DOUBLE: return a.doubleValue == b.doubleValue;
    case ZEV_VARIANT_RECT: return a.rectValue == b.rectValue;
    case ZEV_VARIANT_SIZE: return a.sizeValue == b.sizeValue;
    case ZEV_VARIANT_POINT: return a.pointValue == b.pointValue;
    case ZEV_VARIANT_RATE: return a.rateValue == b.rateValue;
    case ZEV_VARIANT_RATIO: return a.ratioValue == b.ratioValue;
    case ZEV_VARIANT_COLOR: return a.colorValue == b.colorValue;
    case ZEV_VARIANT_STRING: return AreTextsEqual(a.stringValue, b.stringValue);
    case ZEV_VARIANT_WSTRING: return AreTextsEqual(a.wstringValue, b.wstringValue);
    case ZEV_VARIANT_INTERFACE: return a.pInterface == b.pInterface;
  }
  return false;
}

}  // namespace

// Overwrites without freeing, as the memory may hold anything before. On a variant that owns a
// text or an interface this would leak it; ZEVVariantClear is for those.
ZEV_RESULT ZEVVariantInit(ZEVVariant* pVariant) noexcept {
  ZEV_CHECK_POINTER(pVariant);
  *pVariant = {};
  return ZEV_OK;
}

ZEV_RESULT ZEVVariantClear(ZEVVariant* pVariant) noexcept {
  ZEV_CHECK_POINTER(pVariant);
  return Replace(pVariant, {});
}

ZEV_RESULT ZEVVariantCopy(ZEVVariant* pDest, const ZEVVariant* pSrc) noexcept {
  ZEV_CHECK_POINTER(pDest);
  ZEV_CHECK_POINTER(pSrc);
  // Copying a variant onto itself succeeds before its type is even looked at.
  if (pDest == pSrc) return ZEV_OK;
  switch (pSrc->type) {
    case ZEV_VARIANT_STRING: return AssignText(pDest, pSrc->stringValue);
    case ZEV_VARIANT_WSTRING: return AssignText(pDest, pSrc->wstringValue);
    case ZEV_VARIANT_INTERFACE: return ZEVVariantAssignInterface(pDest, pSrc->pInterface);
    // Plain values are copied as a whole. An unknown type might own something that a plain copy
    // would then share, so it is refused and the destination stays as it was.
    default: return IsKnownType(pSrc->type) ? Replace(pDest, *pSrc) : ZEV_INVALID_ARG;
  }
}

ZEV_RESULT ZEVVariantAssignBool(ZEVVariant* pDest, bool value) noexcept { return AssignPlain(pDest, value); }
ZEV_RESULT ZEVVariantAssignInt64(ZEVVariant* pDest, int64_t value) noexcept { return AssignPlain(pDest, value); }
ZEV_RESULT ZEVVariantAssignDouble(ZEVVariant* pDest, double value) noexcept { return AssignPlain(pDest, value); }
ZEV_RESULT ZEVVariantAssignRect(ZEVVariant* pDest, const ZEVRect& value) noexcept { return AssignPlain(pDest, value); }
ZEV_RESULT ZEVVariantAssignSize(ZEVVariant* pDest, const ZEVSize& value) noexcept { return AssignPlain(pDest, value); }
ZEV_RESULT ZEVVariantAssignRate(ZEVVariant* pDest, const ZEVRate& value) noexcept { return AssignPlain(pDest, value); }

ZEV_RESULT ZEVVariantAssignPoint(ZEVVariant* pDest, const ZEVPoint& value) noexcept {
  return AssignPlain(pDest, value);
}

ZEV_RESULT ZEVVariantAssignRatio(ZEVVariant* pDest, const ZEVRatio& value) noexcept {
  return AssignPlain(pDest, value);
}

ZEV_RESULT ZEVVariantAssignColor(ZEVVariant* pDest, const ZEVColor& value) noexcept {
  return AssignPlain(pDest, value);
}

ZEV_RESULT ZEVVariantAssignString(ZEVVariant* pDest, const char* pValue) noexcept { return AssignText(pDest, pValue); }

// The text is taken up to its first NUL, so a string with one inside is stored cut short.
ZEV_RESULT ZEVVariantAssignString(ZEVVariant* pDest, const std::string& value) noexcept {
  return AssignText(pDest, value.c_str());
}

ZEV_RESULT ZEVVariantAssignWString(ZEVVariant* pDest, const wchar_t* pValue) noexcept {
  return AssignText(pDest, pValue);
}

ZEV_RESULT ZEVVariantAssignWString(ZEVVariant* pDest, const std::wstring& value) noexcept {
  return AssignText(pDest, value.c_str());
}

ZEV_RESULT ZEVVariantAssignInterface(ZEVVariant* pDest, ZEVInterface* pValue) noexcept {
  ZEV_CHECK_POINTER(pDest);
  // The temporary pointer takes a reference and Detach passes it to the variant, where Replace
  // releases it one day. A null interface can be stored too, and the type is then still interface.
  return Replace(pDest, ZEVVariantView(ZEVInterfacePtr(pValue).Detach()));
}

ZEV_RESULT ZEVVariantCompare(const ZEVVariant* pFirst, const ZEVVariant* pSecond, bool* pEqual) noexcept {
  ZEV_CHECK_POINTER(pFirst);
  ZEV_CHECK_POINTER(pSecond);
  ZEV_CHECK_POINTER(pEqual);
  *pEqual = pFirst == pSecond;
  // One variant compared with itself is equal whatever it holds, even a NaN, though two variants
  // that each hold a NaN are not. An integer 1 and a double 1.0 are unequal, without an error.
  if (*pEqual || pFirst->type != pSecond->type) return ZEV_OK;
  if (!IsKnownType(pFirst->type)) return ZEV_INVALID_ARG;
  *pEqual = AreValuesEqual(*pFirst, *pSecond);
  return ZEV_OK;
}

// The caller owns the copy and frees it with ZEVVariantFreeString. Null comes back for a null text
// and also when memory runs out.
wchar_t* ZEVVariantDuplicateWString(const wchar_t* pText) noexcept {
  return pText != nullptr ? DuplicateText(pText) : nullptr;
}

void ZEVVariantFreeString(void* pText) noexcept { zev_free(pText); }

void ZEVScopedVariant::CopyFrom(const ZEVVariant& source) {
  // Only a lack of memory throws. A source that ZEVVariantCopy refuses for another reason raises
  // nothing here.
  if (ZEVVariantCopy(this, &source) == ZEV_OUT_OF_MEMORY) throw std::bad_alloc();
}

}  // namespace zev
