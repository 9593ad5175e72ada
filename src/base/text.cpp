#include "base/text.h"

#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace zev {
namespace {

// The functions with a leading underscore are the Windows run-time's own. The standard names lead to MinGW's, for
// which %s in a wide format is narrow.
int Measure(const char* pFormat, va_list args) { return _vscprintf(pFormat, args); }
int Measure(const wchar_t* pFormat, va_list args) { return _vscwprintf(pFormat, args); }

void Print(std::string* pText, const char* pFormat, va_list args) {
  _vsnprintf(pText->data(), pText->size(), pFormat, args);
}

void Print(std::wstring* pText, const wchar_t* pFormat, va_list args) {
  _vsnwprintf(pText->data(), pText->size(), pFormat, args);
}

template <typename Char>
std::basic_string<Char> Format(const Char* pFormat, va_list args) {
  va_list measuredArgs;
  va_copy(measuredArgs, args);
  const int length = pFormat != nullptr ? Measure(pFormat, measuredArgs) : 0;
  va_end(measuredArgs);
  if (length <= 0) return {};

  std::basic_string<Char> text(length, Char{});
  Print(&text, pFormat, args);
  return text;
}

// Reads the hexadecimal digits that `text` starts with.
char HexByte(std::string_view text) {
  const std::string number = "0x" + std::string(text);
  return static_cast<char>(std::strtoul(number.c_str(), nullptr, 16));
}

}  // namespace

std::wstring zev_vformat_wstring(const wchar_t* pFormat, va_list args) { return Format(pFormat, args); }
std::string zev_vformat_string(const char* pFormat, va_list args) { return Format(pFormat, args); }

std::wstring zev_format_wstring(const wchar_t* pFormat, ...) {
  va_list args;
  va_start(args, pFormat);
  std::wstring text = Format(pFormat, args);
  va_end(args);
  return text;
}

std::string zev_format_string(const char* pFormat, ...) {
  va_list args;
  va_start(args, pFormat);
  std::string text = Format(pFormat, args);
  va_end(args);
  return text;
}

std::string zev_wstring_to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const auto convert = [text](char* pOut, size_t capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), pOut, static_cast<int>(capacity),
                               nullptr, nullptr);
  };
  std::string utf8(convert(nullptr, 0), '\0');
  convert(utf8.data(), utf8.size());
  return utf8;
}

std::wstring zev_utf8_to_wstring(std::string_view text) {
  if (text.empty()) return {};
  const auto convert = [text](wchar_t* pOut, size_t capacity) {
    return MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), pOut,
                               static_cast<int>(capacity));
  };
  std::wstring wide(convert(nullptr, 0), L'\0');
  convert(wide.data(), wide.size());
  return wide;
}

std::wstring zev_mbs_to_wstring(const std::string& text) {
  const size_t length = std::mbstowcs(nullptr, text.c_str(), 0);
  if (length == static_cast<size_t>(-1)) return {};
  std::wstring wide(length, L'\0');
  std::mbstowcs(wide.data(), text.c_str(), length);
  return wide;
}

std::string zev_hex_to_bytes(std::string_view hexText) {
  std::string bytes;
  for (size_t i = 0; i < hexText.size(); i += 2) {
    const std::string pair(hexText.substr(i, 2));
    bytes += static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
  }
  return bytes;
}

std::string PercentDecode(std::string_view text) {
  constexpr size_t kEscapeLength = 3;
  std::string decoded;
  while (!text.empty()) {
    const bool isEscape = text[0] == '%' && text.size() >= kEscapeLength;
    decoded += isEscape ? HexByte(text.substr(1, 2)) : text[0];
    text.remove_prefix(isEscape ? kEscapeLength : 1);
  }
  return decoded;
}

std::wstring zev_url_decode(std::string_view text) {
  const std::string decoded = PercentDecode(text);
  return zev_utf8_to_wstring(std::string_view(decoded).substr(0, decoded.find('\0')));
}

}  // namespace zev
