// The texts that the transform reads as settings and writes into its trace.
#include <gmock/gmock.h>

#include "base/com_ptr.h"
#include "mft/settings_text.h"
#include "mft/trace_text.h"

namespace zev::test {
namespace {

using namespace std::string_view_literals;

// Checks the text helpers on their own, without a transform: splitting a settings list, decoding
// the bytes of a settings file, and naming variants, events and media types for the trace. Each
// case compares whole results, so an entry too many or a changed separator fails as well.
TEST(SettingsText, OnlyEntriesWithOneEqualSignCount) {
  EXPECT_EQ(ParseKeyValueList(L"a=1; b\t= two words \r\n;;none;c=1=2;a=3;d=;=e;  =\tf", L";\r\n"),
            (KeyValueList{{L"a", L"3"}, {L"b", L"two words"}, {L"d", L""}, {L"", L"f"}}));
  EXPECT_TRUE(ParseKeyValueList(L"", L";").empty());
}

TEST(SettingsText, FilesAreDecodedByTheirByteOrderMark) {
  // The `sv` suffix keeps the zero bytes, where a plain literal would end at the first. A zero
  // ends the text in the first case. The UTF-32 little-endian mark begins with the UTF-16 one, so
  // it has to be told apart by its two zeros.
  const std::pair<std::string_view, std::wstring> cases[] = {
      {"a=1\0b"sv, L"a=1"},
      {"\xEF\xBB\xBFk\xC3\xA9", L"k\u00E9"},
      {"\xFF\xFEk\0\xAC\x20z"sv, L"k\u20AC"},
      {"\xFE\xFF\0k\x20\xAC"sv, L"k\u20AC"},
      {"\xFF\xFE\0\0k\0\0\0"sv, L""},
      {"\0\0\xFE\xFF\0\0\0k"sv, L""},
      {"\xFF\xFE", L""},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(DecodeTextFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), text);
  }
}

TEST(TraceText, VariantsShowTheirOwnWidthAndSign) {
  const std::pair<VARTYPE, std::wstring> allOnes[] = {{VT_I2, L"VT_I2(-1)"},
                                                      {VT_UI2, L"VT_UI2(65535)"},
                                                      {VT_UI4, L"VT_UI4(4294967295)"},
                                                      {VT_BOOL, L"VT_BOOL(VARIANT_TRUE)"},
                                                      {VT_I8, L"VT_I8(-1)"},
                                                      {VT_UI8, L"VT_UI8(18446744073709551615)"},
                                                      {VT_LPWSTR, L"UNKNOWN_FORMAT(?\?\?)"}};
  PROPVARIANT value = {};
  // Sets all 64 bits, and each type then reads its own part of them. For VT_LPWSTR they would be
  // an invalid pointer, so the text must come from the type alone.
  value.hVal.QuadPart = -1;
  for (const auto& [type, text] : allOnes) {
    value.vt = type;
    EXPECT_EQ(PropVariantToString(value), text);
  }
  value.vt = VT_R4;
  value.fltVal = 1.5F;
  EXPECT_EQ(PropVariantToString(value), L"VT_R4(1.5)");
}

TEST(TraceText, EventsAndTypesGoByTheirNames) {
  ComPtr<IMFMediaEvent> event;
  ASSERT_EQ(MFCreateMediaEvent(MEGenericV1Anchor, GUID_NULL, E_FAIL, nullptr, &event), S_OK);
  EXPECT_EQ(MediaEventToString(event.Get()),
            L"IMFMediaEvent(type=MENonFatalError, value=VT_EMPTY(), status=HRESULT(0x80004005))");

  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(&type), S_OK);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  // A major type without a subtype gives no name at all, not half of one.
  EXPECT_EQ(GetMFGuidName(type.Get()), L"");
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_YV12);
  EXPECT_EQ(GetMFGuidName(type.Get()), L"MFMediaType_Video/{32315659-0000-0010-8000-00AA00389B71}");
}

}  // namespace
}  // namespace zev::test
