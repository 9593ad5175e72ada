// The declared properties of the decoder and of the stream parser, row by row, as other modules read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/surfaces.h"

namespace zev::test {
namespace {

using Enumeration = std::vector<std::pair<int32_t, std::wstring>>;

// Holds the declared property tables of the stream parser and the decoder against literal
// expectations. Each test creates a component, writes its expected rows with Enumerated, Ranged
// and Plain, and hands them to ExpectDeclarations, which reads the component's table by index. The
// order of the rows therefore counts as much as their content, and a property that is added, moved
// or renamed needs the same change here. Equal decides whether two variants match, while Describe
// serves only the text of a failure.
struct Declaration {
  const wchar_t* name;
  const wchar_t* description;
  ZEV_VARIANT_TYPE type;
  ZEVVariant defaultValue;
  ZEVVariant minValue;  // empty where none is declared, and for every type without a range
  ZEVVariant maxValue;
  int32_t access;
  Enumeration enumeration;
};

// Rows without a range are checked too: the bound in the table has to compare equal to this zeroed
// variant, so a stray bound on a flag or an enumeration fails.
constexpr ZEVVariant kNone = {};
// The access values are compared as whole numbers, not bit by bit: a row declared with 255 does
// not satisfy an expected 3, although it contains those bits.
constexpr int32_t kRead = 1;
constexpr int32_t kReadWrite = 3;
constexpr int32_t kAll = 255;

// The argument's type picks the variant's type. A plain int converts equally well to int64_t and
// to double, so Number(0) would be ambiguous; hence int64_t{0} and 0.0 in the rows below.
ZEVVariant Number(int64_t value) { return ZEVVariantView(value); }
ZEVVariant Number(double value) { return ZEVVariantView(value); }
ZEVVariant Flag(bool value) { return ZEVVariantView(value); }
ZEVVariant Size(int32_t width, int32_t height) { return ZEVVariantView(ZEVSize{width, height}); }
// The cast gives the null pointer its interface type, and Plain then takes the row's type from the
// variant made here.
ZEVVariant NoInterface() { return ZEVVariantView(static_cast<ZEVInterface*>(nullptr)); }

Declaration Enumerated(const wchar_t* name, const wchar_t* description, int64_t initial, int32_t access,
                       Enumeration values) {
  // The type is fixed here, whereas Ranged and Plain derive it from the initial value. No bounds
  // are expected, since the list of values is itself the limit.
  return {name, description, ZEV_VARIANT_INT64, Number(initial), kNone, kNone, access, std::move(values)};
}

Declaration Ranged(const wchar_t* name, const wchar_t* description, ZEVVariant initial, ZEVVariant min, ZEVVariant max,
                   int32_t access) {
  // The initial value sets the row's type: Number(0.0) makes FrameRate a double,
  // Number(int64_t{0}) makes Width an integer. The empty braces demand a row without named values.
  return {name, description, initial.type, initial, min, max, access, {}};
}

Declaration Plain(const wchar_t* name, const wchar_t* description, ZEVVariant initial, int32_t access) {
  return {name, description, initial.type, initial, kNone, kNone, access, {}};
}

// Both tables share this list. It is compared as a sequence, so 2000 has to follow 1 and 1002 has
// to come last, as in the declaration, not in numeric order.
const Enumeration kCodecs = {{0, L"UNKNOWN"}, {1, L"MPEG2"}, {2000, L"MPEG1"},   {2, L"MPEG4"}, {3, L"WMV3"},
                             {4, L"VC1"},     {5, L"H264"},  {6, L"H264VLDMVC"}, {7, L"MJPEG"}, {1002, L"H265"}};

std::wstring Describe(const ZEVVariant& value) {
  ZEVScopedVariant text;
  if (value.type == ZEV_VARIANT_EMPTY) return L"none";
  // Interfaces are told apart by null or not null and never reach the conversion to text.
  if (value.type == ZEV_VARIANT_INTERFACE) return value.pInterface == nullptr ? L"no interface" : L"an interface";
  ZEVVariantChangeType(&text, &value, ZEV_VARIANT_WSTRING);
  // The type's number goes in front because values of different types can print alike, such as an
  // integer 0 and a floating-point 0. A value that did not become a string shows as "?".
  return std::to_wstring(value.type) + L":" + (text.type == ZEV_VARIANT_WSTRING ? text.wstringValue : L"?");
}

::testing::AssertionResult Equal(const ZEVVariant& expected, const ZEVVariant& actual) {
  // Starts as false because the result of the comparison call is ignored: if the call fails
  // without writing its answer, the values count as different.
  bool equal = false;
  ZEVVariantCompare(&expected, &actual, &equal);
  if (equal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "is " << ::testing::PrintToString(Describe(actual)) << ", not "
                                       << ::testing::PrintToString(Describe(expected));
}

Enumeration EnumerationOf(const ZEVPropertyInfo& row) {
  Enumeration values;
  // Two things end the walk: a null table, which gives an empty list, and the entry without a name
  // that closes a table.
  for (const ZEVPropertyEnumEntry* pEntry = row.pEnumDescription; pEntry != nullptr && pEntry->name != nullptr;
       ++pEntry) {
    values.emplace_back(pEntry->value, pEntry->name);
  }
  return values;
}

void ExpectDeclarations(ZEVPropertyStorageEx* pStorage, const std::vector<Declaration>& expected) {
  // A wrong count leaves this function at once, so the loop never asks for a row beyond the table.
  // The calling test itself goes on.
  ASSERT_EQ(pStorage->GetPropertiesInfoCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Declaration& declaration = expected[i];
    SCOPED_TRACE(::testing::PrintToString(std::wstring(declaration.name)));
    const ZEVPropertyInfo* pRow = nullptr;
    // Has to stop here on failure, since pRow would still be null in the lines below.
    ASSERT_EQ(pStorage->GetPropertyInfo(i, &pRow), ZEV_OK);
    EXPECT_EQ(std::wstring(pRow->name), declaration.name);
    EXPECT_EQ(std::wstring(pRow->desc), declaration.description);
    EXPECT_EQ(pRow->type, declaration.type);
    EXPECT_TRUE(Equal(declaration.defaultValue, pRow->defaultValue)) << "the default";
    EXPECT_TRUE(Equal(declaration.minValue, pRow->minValue)) << "the lower bound";
    EXPECT_TRUE(Equal(declaration.maxValue, pRow->maxValue)) << "the upper bound";
    EXPECT_EQ(pRow->accessType, declaration.access);
    EXPECT_EQ(EnumerationOf(*pRow), declaration.enumeration);
  }
}

TEST(PropertyTables, TheStreamParserDeclaresItsSevenProperties) {
  // Init is not called, so these are the values as declared. CodecId is expected to default to 0
  // although the parser is made for Motion JPEG.
  const ZEVComponentPtr pParser = MakeStreamParser(MakeContext(), ZEV_CODEC_MJPEG);
  ExpectDeclarations(
      ZEVPropertyStorageExPtr(pParser),
      {
          Plain(L"ExtraData", L"Extra Data", NoInterface(), kAll),
          Enumerated(L"CodecId", L"Codec ID", 0, kReadWrite, kCodecs),
          Plain(L"EOF", L"EOF", Flag(false), kAll),
          Ranged(L"Width", L"Width", Number(int64_t{0}), Number(int64_t{0}), Number(int64_t{100'000}), kRead),
          Ranged(L"Height", L"Height", Number(int64_t{0}), Number(int64_t{0}), Number(int64_t{100'000}), kRead),
          Ranged(L"DPBSize", L"DPBSize", Number(int64_t{0}), Number(int64_t{0}), Number(int64_t{16}), kRead),
          Plain(L"CropRect", L"Crop Rect", ZEVVariantView(ZEVRect{}), kReadWrite),
      });
}

using DecoderPropertyTable = DriverTest;

TEST_F(DecoderPropertyTable, TheDecoderDeclaresItsTwentyOneProperties) {
  const DecoderHarness decoder(Engine::Direct3D11, ZEV_CODEC_MJPEG);
  // Typed as int64_t so that Number picks its integer overload; INT32_MAX by itself is an int and
  // would be ambiguous.
  const int64_t kMaxTime = INT32_MAX;
  ExpectDeclarations(
      ZEVPropertyStorageExPtr(decoder.Decoder()),
      {
          Enumerated(L"EngineType", L"Engine Type", 0, kReadWrite, {{0, L"AUTO"}, {1, L"DirectX9"}, {2, L"DirectX11"}}),
          Enumerated(L"CodecId", L"Codec ID", 0, kReadWrite, kCodecs),
          Enumerated(L"MVCType", L"MVC decode type (for Windows only)", 0, kAll,
                     {{0, L"AUTO"}, {1, L"QOR"}, {2, L"Microsoft"}}),
          Enumerated(L"MPEG4Type", L"MPEG4 decode type (for Windows only)", 1, kAll, {{0, L"QOR"}, {1, L"Microsoft"}}),
          Enumerated(L"TimestampMode", L"Timestamp mode", 0, kAll,
                     {{0, L"Presentation"}, {1, L"Sort"}, {2, L"Decode"}}),
          Enumerated(L"DataSlot", L"Extra output data slot", 0, kAll, {{0, L"OFF"}, {1, L"GAX"}}),
          Plain(L"Enable_Decode_Data", L"Enable Decode Data", Flag(false), kAll),
          Plain(L"SurfaceCopy", L"Surface Copy", Flag(false), kReadWrite),
          Ranged(L"SurfacePoolSize", L"number of allocated surfaces", Number(int64_t{0}), Number(int64_t{0}),
                 Number(int64_t{100}), kReadWrite),
          Enumerated(L"ReorderMode", L"Reorder Mode", 0, kReadWrite,
                     {{0, L"Regular"}, {1, L"Compliant"}, {2, L"LowLatency"}}),
          Plain(L"AdaptiveResolutionChange", L"Adaptive Resolution Change", Flag(false), kReadWrite),
          Ranged(L"AllocSize", L"Allocated size", Size(1920, 1088), Size(0, 0), Size(INT32_MAX, INT32_MAX), kReadWrite),
          Ranged(L"CurrentSize", L"Current size", Size(0, 0), Size(0, 0), Size(INT32_MAX, INT32_MAX), kReadWrite),
          Ranged(L"DPBSize", L"DPB Size", Number(int64_t{1}), Number(int64_t{0}), Number(int64_t{32}), kRead),
          Ranged(L"FrameRate", L"Frame Rate", Number(0.0), Number(0.0), Number(100'000.0), kReadWrite),
          Plain(L"OutputDecodeErrors", L"Output decode status", Flag(false), kAll),
          Plain(L"CropRect", L"CropLeft", ZEVVariantView(ZEVRect{}), kReadWrite),
          Ranged(L"DecodeAvgTime", L"Decode average time in ms", Number(int64_t{0}), Number(int64_t{0}),
                 Number(kMaxTime), kAll),
          Ranged(L"DecodeMinTime", L"Decode min time in ms", Number(int64_t{0}), Number(int64_t{0}), Number(kMaxTime),
                 kAll),
          Ranged(L"DecodeMaxTime", L"Decode max time in ms", Number(int64_t{0}), Number(int64_t{0}), Number(kMaxTime),
                 kAll),
          Plain(L"ExtraData", L"Extradata", NoInterface(), kAll),
      });
}

}  // namespace
}  // namespace zev::test
