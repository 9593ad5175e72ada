#include "zev/variant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "spies.h"

namespace zev::test {
namespace {

bool AreEqual(const ZEVScopedVariant& first, const ZEVScopedVariant& second) {
  bool equal = false;
  EXPECT_EQ(ZEVVariantCompare(&first, &second, &equal), ZEV_OK);
  return equal;
}

struct Row {
  ZEVScopedVariant source;
  ZEVScopedVariant expected;  // its type is the one asked for
  ZEV_RESULT result = ZEV_OK;
};

// Converts each row into another variant, and in place.
void ExpectConversions(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << &row - rows.begin());
    ZEVScopedVariant other = "what was there";
    EXPECT_EQ(ZEVVariantChangeType(&other, &row.source, row.expected.type), row.result);
    EXPECT_TRUE(AreEqual(other, row.expected));

    ZEVScopedVariant inPlace = row.source;
    EXPECT_EQ(ZEVVariantChangeType(&inPlace, nullptr, row.expected.type), row.result);
    EXPECT_TRUE(AreEqual(inPlace, row.expected));
  }
}

TEST(Variant, ConvertsNumbers) {
  ExpectConversions({{{}, false},
                     {{}, 0},
                     {{}, 0.0},
                     {true, 1},
                     {true, 1.0},
                     {1LL << 32, true},
                     {-3, -3.0},
                     {0.25, true},
                     {NAN, true},
                     {-1.9, -1},
                     {1e30, INT64_MAX},
                     {NAN, INT64_MIN}});
}

TEST(Variant, PrintsValues) {
  ExpectConversions({{{}, L""},
                     {false, "false"},
                     {true, L"true"},
                     {INT64_MIN, L"-9223372036854775808"},
                     {1.5, "1.500000"},
                     {ZEVRect{1, 2, 3, -4}, L"1,2,3,-4"},
                     {ZEVSize{640, 480}, "640,480"},
                     {ZEVPoint{-1, 2}, "-1,2"},
                     {ZEVRate{0xFFFFFFFF, 1}, "-1,1"},
                     {ZEVRatio{16, 9}, L"16,9"},
                     {ZEVColor{1, 2, 3, 255}, "1,2,3,255"},
                     {L"\u00E9", "\xC3\xA9"},
                     {"\xC3\xA9", L"\u00E9"},
                     {"same", "same"}});

  std::string huge;
  ZEVVariantRead(ZEVVariantView(2e300), &huge);
  EXPECT_EQ(huge.size(), 301U + 7);
}

TEST(Variant, ParsesTexts) {
  ExpectConversions({{"TRUE", true},
                     {L"0", false},
                     {"tRue", false, ZEV_INVALID_ARG},
                     {"", false, ZEV_INVALID_ARG},
                     {"0x1F", 31},
                     {L"0xFFFFFFFFFFFFFFFF", -1},
                     {"0X1F", 0},
                     {"0x", 0},
                     {"0xZ", 0, ZEV_INVALID_ARG},
                     {" -5000000000abc", -5'000'000'000},
                     {"010", 10},
                     {"abc", 0, ZEV_INVALID_ARG},
                     {"", 0},
                     {"2.5e1x", 25.0},
                     {"x", 0.0, ZEV_INVALID_ARG},
                     {L"1, 2,3,-4", ZEVRect{1, 2, 3, -4}},
                     {"7,8", ZEVRect{7, 8, 0, 0}},
                     {"none", ZEVRect{}},
                     {"5", ZEVSize{5, 0}},
                     {"-1,2", ZEVPoint{-1, 2}},
                     {"-1,4294967295", ZEVRate{0xFFFFFFFF, 0xFFFFFFFF}},
                     {"16,9", ZEVRatio{16, 9}},
                     {"257,2,3", ZEVColor{1, 2, 3, 0}},
                     {"", ZEVColor{}},
                     {"red", ZEVColor{0, 0, 0, 255}, ZEV_INVALID_ARG}});
}

TEST(Variant, OtherPairsOfTypesLeaveTheDestinationEmpty) {
  const std::pair<ZEVScopedVariant, ZEV_VARIANT_TYPE> kPairs[] = {
      {ZEVMakeObject<Mortal>(), ZEV_VARIANT_STRING},
      {"1", ZEV_VARIANT_INTERFACE},
      {"1", ZEV_VARIANT_EMPTY},
      {1, ZEV_VARIANT_EMPTY},
      {{}, ZEV_VARIANT_RECT},
      {ZEVSize{1, 2}, ZEV_VARIANT_POINT},
      {ZEVRate{1, 2}, ZEV_VARIANT_DOUBLE},
  };
  for (const auto& [source, type] : kPairs) {
    ZEVScopedVariant dest = 7;
    EXPECT_EQ(ZEVVariantChangeType(&dest, &source, type), ZEV_INVALID_ARG);
    EXPECT_EQ(dest.type, ZEV_VARIANT_EMPTY);
  }
}

TEST(Variant, ComparesWholeValuesOfOneType) {
  const ZEVScopedVariant kDistinct[] = {{},
                                        false,
                                        true,
                                        1,
                                        1.0,
                                        "a",
                                        "A",
                                        L"a",
                                        L"ab",
                                        ZEVRect{1, 2, 3, 4},
                                        ZEVRect{1, 2, 3, 5},
                                        ZEVSize{1, 2},
                                        ZEVSize{1, 3},
                                        ZEVPoint{1, 2},
                                        ZEVPoint{1, 3},
                                        ZEVRate{1, 2},
                                        ZEVRate{2, 4},
                                        ZEVRatio{1, 2},
                                        ZEVRatio{2, 4},
                                        ZEVColor{1, 2, 3, 4},
                                        ZEVColor{1, 2, 3, 5},
                                        ZEVMakeObject<Mortal>(),
                                        ZEVMakeObject<Mortal>()};
  for (const ZEVScopedVariant& first : kDistinct) {
    const ZEVScopedVariant copy = first;
    for (const ZEVScopedVariant& second : kDistinct) EXPECT_EQ(AreEqual(copy, second), &first == &second);
  }
  EXPECT_FALSE(AreEqual(NAN, NAN));
}

TEST(Variant, MayBeAssignedItsOwnTextOrInterface) {
  // So large that its pages go back to the system when it is freed.
  const std::wstring text(2'000'000, L't');
  ZEVScopedVariant variant = text;
  EXPECT_EQ(ZEVVariantAssignWString(&variant, variant.wstringValue + 1), ZEV_OK);
  EXPECT_TRUE(variant.wstringValue == text.substr(1));

  int deaths = 0;
  variant = ZEVMakeObject<Mortal>(&deaths);
  const ZEVVariant alias = variant;
  EXPECT_EQ(ZEVVariantAssignInterface(&variant, variant.pInterface), ZEV_OK);
  EXPECT_EQ(ZEVVariantCopy(&variant, &alias), ZEV_OK);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(ZEVVariantAssignInt64(&variant, 1), ZEV_OK);
  EXPECT_EQ(deaths, 1);
}

TEST(Variant, BadArgumentsChangeNothing) {
  ZEVScopedVariant variant = 7;
  const ZEVVariant unknown = {.type = static_cast<ZEV_VARIANT_TYPE>(13)};
  EXPECT_EQ(ZEVVariantCopy(&variant, &unknown), ZEV_INVALID_ARG);
  EXPECT_EQ(ZEVVariantAssignString(&variant, nullptr), ZEV_INVALID_POINTER);
  EXPECT_EQ(ZEVVariantChangeType(nullptr, &variant, ZEV_VARIANT_BOOL), ZEV_INVALID_POINTER);
  EXPECT_TRUE(AreEqual(variant, 7));
}

}  // namespace
}  // namespace zev::test
