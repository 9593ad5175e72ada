/*
 * Turns the raw bytes of a settings file into wide text, and such text into key and value pairs.
 * DecodeTextFile picks a decoder by the leading bytes; ParseKeyValueList then splits twice, first
 * into entries and then at the equals sign. The two are independent, so text from elsewhere can go
 * straight to the parser.
 */
#include "mft/settings_text.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace zev {
namespace {

using namespace std::string_view_literals;

enum class TextEncoding { Multibyte, Utf8, Utf16LittleEndian, Utf16BigEndian, Utf32 };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr size_t kUtf16MarkSize = 2;

TextEncoding DetectTextEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return TextEncoding::Utf8;
  // UTF-32 must be tested before UTF-16, as its little-endian mark begins with the same FF FE. The
  // sv suffix keeps the NULs: without it the second literal would be empty and match every input.
  if (bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv)) return TextEncoding::Utf32;
  if (bytes.starts_with("\xFF\xFE")) return TextEncoding::Utf16LittleEndian;
  if (bytes.starts_with("\xFE\xFF")) return TextEncoding::Utf16BigEndian;
  return TextEncoding::Multibyte;
}

std::wstring DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  std::wstring text;
  // An odd last byte is dropped. The bytes 41 00 give 0x0041, the letter A, when read as
  // little-endian.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<wchar_t>(bigEndian ? bytes[i] << 8 | bytes[i + 1] : bytes[i + 1] << 8 | bytes[i]);
  }
  return text;
}

// n separators give n + 1 parts, empty ones included.
std::vector<std::wstring_view> SplitString(std::wstring_view text, std::wstring_view separators) {
  std::vector<std::wstring_view> parts;
  for (;;) {
    const size_t end = text.find_first_of(separators);
    parts.push_back(text.substr(0, end));
    if (end == std::wstring_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

std::wstring TrimBlanks(std::wstring_view text) {
  constexpr std::wstring_view kBlanks = L" \t";
  // For text of blanks only, min turns npos into the full size and leaves nothing. Below, npos + 1
  // wraps to 0, so the result is empty as well.
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  return std::wstring(text.substr(0, text.find_last_not_of(kBlanks) + 1));
}

}  // namespace

KeyValueList ParseKeyValueList(std::wstring_view text, std::wstring_view separators) {
  KeyValueList pairs;
  for (const std::wstring_view entry : SplitString(text, separators)) {
    const std::vector<std::wstring_view> parts = SplitString(entry, L"=");
    if (parts.size() == 2) pairs[TrimBlanks(parts[0])] = TrimBlanks(parts[1]);
  }
  return pairs;
}

std::wstring DecodeTextFile(std::span<const uint8_t> bytes) {
  const std::string narrow(bytes.begin(), bytes.end());
  std::wstring text;
  switch (DetectTextEncoding(narrow)) {
    case TextEncoding::Multibyte: text = zev_mbs_to_wstring(narrow); break;
    // The mark is cut off before decoding, or it would become part of the first key.
    case TextEncoding::Utf8: text = zev_utf8_to_wstring(narrow.substr(kUtf8Mark.size())); break;
    case TextEncoding::Utf16LittleEndian: text = DecodeUtf16(bytes.subspan(kUtf16MarkSize), false); break;
    case TextEncoding::Utf16BigEndian: text = DecodeUtf16(bytes.subspan(kUtf16MarkSize), true); break;
    case TextEncoding::Utf32: break;
  }
  // Without a NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(L'\0'));
}

}  // namespace zev
