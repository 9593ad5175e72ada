#include "base/text.h"

#include <gtest/gtest.h>

#include "base/file_path_parser.h"

namespace zev::test {
namespace {

using namespace std::string_literals;

TEST(Text, FormatsFollowTheWindowsRules) {
  EXPECT_EQ(zev_format_wstring(L"%s|%hs|%S|%-6s|%d", L"wide \u20AC", "narrow", "too", L"pad", 7),
            L"wide \u20AC|narrow|too|pad   |7");
  // The argument after a 64-bit one shows whether a 32-bit build stepped over all of it.
  EXPECT_EQ(zev_format_wstring(L"%I64d %I64x %Iu %X", INT64_MIN, 0x123456789ABCLL, size_t{5}, 0xBEEF),
            L"-9223372036854775808 123456789abc 5 BEEF");
  EXPECT_EQ(zev_format_string("%s %I64d %.2f %d", "a", 5'000'000'000LL, 0.25, 1), "a 5000000000 0.25 1");
}

TEST(Text, FormattedResultsAreNeverCut) {
  for (const size_t length : {0, 1, 1024, 100'000}) {
    const std::wstring wide(length, L'w');
    const std::string narrow(length, 'w');
    EXPECT_EQ(zev_format_wstring(L"%s", wide.c_str()), wide);
    EXPECT_EQ(zev_format_wstring(L"%hs%d", narrow.c_str(), 1), wide + L"1");
    EXPECT_EQ(zev_format_string("%s", narrow.c_str()), narrow);
  }
}

TEST(Text, ConvertsBetweenEncodings) {
  EXPECT_EQ(zev_wstring_to_utf8(L"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(zev_utf8_to_wstring("a\xC3\xA9\xF0\x9F\x98\x80"), L"a\u00E9\U0001F600");
  EXPECT_EQ(zev_utf8_to_wstring("a\xFFz"), L"a\uFFFDz");
  EXPECT_EQ(zev_mbs_to_wstring("plain"), L"plain");
}

TEST(Text, DecodesHexadecimalPairs) {
  EXPECT_EQ(zev_hex_to_bytes("41fF"), "\x41\xFF");
  EXPECT_EQ(zev_hex_to_bytes("zz414"), "\0\x41\x04"s);
}

TEST(Text, DecodesPercentEscapes) {
  const std::pair<const char*, const wchar_t*> kCases[] = {
      {"a%20b", L"a b"}, {"%C3%A9", L"\u00E9"}, {"%2541", L"%41"}, {"a%00b", L"a"},
      {"a%zzb", L"a"},   {"a%", L"a%"},         {"a%4", L"a%4"},
  };
  for (const auto& [text, expected] : kCases) EXPECT_EQ(zev_url_decode(text), expected) << text;
}

TEST(FilePathParser, SplitsDirectoryNameAndExtension) {
  const struct {
    const wchar_t *path, *directory, *name, *extension;
  } kCases[] = {
      {LR"(C:\dir\file.tar.gz)", LR"(C:\dir\)", L"file.tar", L"gz"},
      {LR"(C:\dir.d\file)", LR"(C:\dir.d\)", L"file", L""},
      {L"C:/a/b.c", LR"(C:/a\)", L"b", L"c"},
      {L"a//b", L"a/", L"b", L""},
      {LR"(C:\dir\)", LR"(C:\dir\)", L"", L""},
      {L"name.", L"", L"name", L""},
      {L".profile", L"", L"", L"profile"},
      {L"", L"", L"", L""},
  };
  for (const auto& expected : kCases) {
    const ZEVFilePathParser parser(expected.path);
    EXPECT_EQ(parser.GetDirectory(), expected.directory);
    EXPECT_EQ(parser.GetFileName(), expected.name);
    EXPECT_EQ(parser.GetExtension(), expected.extension);
  }
}

}  // namespace
}  // namespace zev::test
