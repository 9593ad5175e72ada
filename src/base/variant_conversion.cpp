// The conversions between variant types, and the text forms of their values.
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "base/check.h"
#include "base/text.h"
#include "zev/variant.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"Variant";

// A failed conversion may still have a value: the fall-back of a text that did not parse.
struct Conversion {
  ZEVScopedVariant value;
  bool succeeded = true;
};

// The value stays empty, so its type differs from the one asked for. Read recognises a conversion
// without a result by that.
Conversion Unsupported() { return {{}, false}; }

// Toward zero. What does not fit becomes a limit, and so fails the range test of a property; NaN becomes the lower one.
int64_t Truncate(double value) {
  // 2^63 is one more than INT64_MAX and exact as a double, which INT64_MAX itself is not. Hence
  // the test below includes the limit.
  constexpr double kLimit = 0x1p63;
  if (value >= kLimit) return INT64_MAX;
  // Every comparison with NaN is false, which sends it to INT64_MIN. The cast is reached only by
  // values that fit, as it is undefined for others: 2.9 gives 2, -2.9 gives -2, and 1e19 never
  // gets here.
  return value > -kLimit ? static_cast<int64_t>(value) : INT64_MIN;
}

// Serves empty and bool variants as well, which come in as 0 and 1.
Conversion IntegerTo(int64_t value, ZEV_VARIANT_TYPE type) {
  switch (type) {
    case ZEV_VARIANT_BOOL: return {value != 0};
    case ZEV_VARIANT_INT64: return {value};
    case ZEV_VARIANT_DOUBLE: return {static_cast<double>(value)};
    default: return Unsupported();
  }
}

Conversion DoubleTo(double value, ZEV_VARIANT_TYPE type) {
  switch (type) {
    case ZEV_VARIANT_BOOL: return {value != 0.0};
    case ZEV_VARIANT_INT64: return {Truncate(value)};
    default: return Unsupported();
  }
}

// An unsigned field goes through %d too, so 4294967295 is printed as -1. Fields turns that back
// into the same number.
std::string PrintPair(auto first, auto second) { return zev_format_string("%d,%d", first, second); }

// Nothing means that there is no text at all, as for an interface or a null string. An empty
// variant does have one, the empty text.
std::optional<std::string> TextOf(const ZEVVariant& v) {
  switch (v.type) {
    case ZEV_VARIANT_EMPTY: return "";
    case ZEV_VARIANT_BOOL: return v.boolValue ? "true" : "false";
    case ZEV_VARIANT_INT64: return zev_format_string("%I64d", v.int64Value);
    // Six digits follow the point, so 0.1234567 becomes "0.123457" and a trip through text can
    // lose precision.
    case ZEV_VARIANT_DOUBLE: return zev_format_string("%lf", v.doubleValue);
    case ZEV_VARIANT_RECT:
      return zev_format_string("%d,%d,%d,%d", v.rectValue.left, v.rectValue.top, v.rectValue.right, v.rectValue.bottom);
    case ZEV_VARIANT_SIZE: return PrintPair(v.sizeValue.width, v.sizeValue.height);
    case ZEV_VARIANT_POINT: return PrintPair(v.pointValue.x, v.pointValue.y);
    case ZEV_VARIANT_RATE: return PrintPair(v.rateValue.numerator, v.rateValue.denominator);
    case ZEV_VARIANT_RATIO: return PrintPair(v.ratioValue.numerator, v.ratioValue.denominator);
    case ZEV_VARIANT_COLOR:
      return zev_format_string("%d,%d,%d,%d", v.colorValue.r, v.colorValue.g, v.colorValue.b, v.colorValue.a);
    case ZEV_VARIANT_STRING:
      if (v.stringValue != nullptr) return v.stringValue;
      break;
    case ZEV_VARIANT_WSTRING:
      if (v.wstringValue != nullptr) return zev_wstring_to_utf8(v.wstringValue);
      break;
    case ZEV_VARIANT_INTERFACE: break;
  }
  return std::nullopt;
}

Conversion ParseBool(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE" || text == "1") return {true};
  // Whatever is not a known spelling gives false and counts as failed. That includes the empty
  // text, which the number parsers accept as zero.
  return {false, text == "false" || text == "False" || text == "FALSE" || text == "0"};
}

Conversion ParseInt64(const std::string& text) {
  // "0xFF" gives 255. A bare "0x" is too short for this branch and is read below as the decimal 0.
  if (text.size() > 2 && text.starts_with("0x")) {
    unsigned long long bits = 0;
    const bool scanned = std::sscanf(text.c_str(), "0x%llx", &bits) == 1;
    return {bits, scanned};
  }
  long long value = 0;
  // Reading stops at the first character that does not fit, so "12abc" gives 12 and succeeds.
  // "abc" gives 0 and fails.
  const bool scanned = std::sscanf(text.c_str(), "%lld", &value) == 1;
  return {value, scanned || text.empty()};
}

Conversion ParseDouble(const std::string& text) {
  double value = 0.0;
  const bool scanned = std::sscanf(text.c_str(), "%lf", &value) == 1;
  return {value, scanned || text.empty()};
}

// Up to four integers with commas between them. They are read wide and then cut, so that an unsigned field takes both
// the signed form in which it is printed and its true value.
class Fields {
 public:
  // The scan answers how many numbers it read, or a negative value at the end of an empty text, so
  // only a count above zero means success. Numbers that are missing stay zero: "7,8" gives 7, 8,
  // 0, 0.
  explicit Fields(const std::string& text)
      : m_anyRead(std::sscanf(text.c_str(), "%lld,%lld,%lld,%lld", &m_values[0], &m_values[1], &m_values[2],
                              &m_values[3]) > 0) {}

  bool AnyRead() const { return m_anyRead; }

  template <typename Record, typename Field>
  Record AsPair() const {
    return {At<Field>(0), At<Field>(1)};
  }

  template <typename Record, typename Field>
  Record AsQuadruple() const {
    return {At<Field>(0), At<Field>(1), At<Field>(2), At<Field>(3)};
  }

 private:
  template <typename Field>
  Field At(size_t index) const {
    // Cuts to the low bits and does not clamp: for uint8_t, 256 becomes 0, and -1 becomes 255.
    return static_cast<Field>(m_values[index]);
  }

  // Must stay declared before m_anyRead. Members are initialised in this order, and the scan that
  // yields m_anyRead writes into this array; the other way round, the zeros would wipe out what
  // was read.
  std::array<long long, 4> m_values{};
  bool m_anyRead;
};

Conversion ParseColor(const std::string& text) {
  const Fields fields(text);
  // Text without a leading number falls back to 0,0,0,255 and fails, while the empty text gives
  // four zeros and succeeds.
  if (!fields.AnyRead() && !text.empty()) return {ZEVColor{0, 0, 0, 255}, false};
  return {fields.AsQuadruple<ZEVColor, uint8_t>()};
}

Conversion TextTo(const std::string& text, ZEV_VARIANT_TYPE type) {
  switch (type) {
    case ZEV_VARIANT_BOOL: return ParseBool(text);
    case ZEV_VARIANT_INT64: return ParseInt64(text);
    case ZEV_VARIANT_DOUBLE: return ParseDouble(text);
    // For this type and the four below, missing numbers become zero and the conversion still
    // succeeds.
    case ZEV_VARIANT_RECT: return {Fields(text).AsQuadruple<ZEVRect, int32_t>()};
    case ZEV_VARIANT_SIZE: return {Fields(text).AsPair<ZEVSize, int32_t>()};
    case ZEV_VARIANT_POINT: return {Fields(text).AsPair<ZEVPoint, int32_t>()};
    case ZEV_VARIANT_RATE: return {Fields(text).AsPair<ZEVRate, uint32_t>()};
    case ZEV_VARIANT_RATIO: return {Fields(text).AsPair<ZEVRatio, uint32_t>()};
    case ZEV_VARIANT_COLOR: return ParseColor(text);
    case ZEV_VARIANT_STRING: return {text};
    case ZEV_VARIANT_WSTRING: return {zev_utf8_to_wstring(text)};
    default: return Unsupported();
  }
}

bool IsText(ZEV_VARIANT_TYPE type) { return type == ZEV_VARIANT_STRING || type == ZEV_VARIANT_WSTRING; }

Conversion Convert(const ZEVVariant& source, ZEV_VARIANT_TYPE type) {
  if (source.type == type) return {source};
  // With a text on either side, everything goes through UTF-8. So a rect 1,2,3,4 cannot become a
  // size directly, but its text "1,2,3,4" can, and gives 1,2.
  if (IsText(source.type) || IsText(type)) {
    const std::optional<std::string> text = TextOf(source);
    return text ? TextTo(*text, type) : Unsupported();
  }
  switch (source.type) {
    case ZEV_VARIANT_EMPTY: return IntegerTo(0, type);
    case ZEV_VARIANT_BOOL: return IntegerTo(source.boolValue ? 1 : 0, type);
    case ZEV_VARIANT_INT64: return IntegerTo(source.int64Value, type);
    case ZEV_VARIANT_DOUBLE: return DoubleTo(source.doubleValue, type);
    default: return Unsupported();
  }
}

template <typename T, typename Member>
void Read(const ZEVVariant& variant, ZEV_VARIANT_TYPE type, Member ZEVVariant::*member, T* pValue) {
  // Whether the conversion succeeded does not matter here: a fall-back of the right type is used,
  // and anything else gives T(). A string is copied into *pValue before the conversion frees its
  // own.
  const Conversion conversion = Convert(variant, type);
  *pValue = conversion.value.type == type ? T(conversion.value.*member) : T();
}

}  // namespace

ZEV_RESULT ZEVVariantChangeType(ZEVVariant* pDest, const ZEVVariant* pSrc, ZEV_VARIANT_TYPE newType) noexcept try {
  ZEV_CHECK_POINTER(pDest);
  // Without a source the destination is converted in place.
  const ZEVVariant& source = pSrc != nullptr ? *pSrc : *pDest;
  if (source.type == newType) return ZEVVariantCopy(pDest, &source);

  Conversion conversion = Convert(source, newType);
  // Swapped as plain ZEVVariants, which moves ownership without copying a text. The destination is
  // replaced after a failed conversion too, by the fall-back or by an empty value.
  std::swap<ZEVVariant>(*pDest, conversion.value);  // the old value goes with the conversion
  return conversion.succeeded ? ZEV_OK : ZEV_INVALID_ARG;
} catch (...) {
  // After an exception the destination is empty, also when it was its own source.
  ZEVVariantClear(pDest);
  return ZEVResultFromException();
}

int64_t ZEVVariantToInt64(const ZEVVariant& variant) noexcept {
  // Starts out empty, so the type test below yields 0 when no integer was produced. A text that
  // does not parse yields 0 as well.
  ZEVScopedVariant converted;
  ZEVVariantChangeType(&converted, &variant, ZEV_VARIANT_INT64);
  return converted.type == ZEV_VARIANT_INT64 ? converted.int64Value : 0;
}

// This and its overloads are not noexcept: a conversion through text may run out of memory and
// throw.
void ZEVVariantRead(const ZEVVariant& variant, bool* pValue) {
  Read(variant, ZEV_VARIANT_BOOL, &ZEVVariant::boolValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, double* pValue) {
  Read(variant, ZEV_VARIANT_DOUBLE, &ZEVVariant::doubleValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, ZEVRect* pValue) {
  Read(variant, ZEV_VARIANT_RECT, &ZEVVariant::rectValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, ZEVSize* pValue) {
  Read(variant, ZEV_VARIANT_SIZE, &ZEVVariant::sizeValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, ZEVPoint* pValue) {
  Read(variant, ZEV_VARIANT_POINT, &ZEVVariant::pointValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, ZEVRate* pValue) {
  Read(variant, ZEV_VARIANT_RATE, &ZEVVariant::rateValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, ZEVRatio* pValue) {
  Read(variant, ZEV_VARIANT_RATIO, &ZEVVariant::ratioValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, ZEVColor* pValue) {
  Read(variant, ZEV_VARIANT_COLOR, &ZEVVariant::colorValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, std::string* pValue) {
  Read(variant, ZEV_VARIANT_STRING, &ZEVVariant::stringValue, pValue);
}

void ZEVVariantRead(const ZEVVariant& variant, std::wstring* pValue) {
  Read(variant, ZEV_VARIANT_WSTRING, &ZEVVariant::wstringValue, pValue);
}

}  // namespace zev
