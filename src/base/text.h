// Formatting and conversion of text. Narrow text is UTF-8, wide text UTF-16. Any thread.
//
// Formats follow the Windows C run-time: in a wide format %s is wide and %hs narrow; %I64d takes 64 bits and %Iu a
// size_t. That run-time does not know %zu. These functions fail only by throwing when memory runs out.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace zev {

std::wstring zev_format_wstring(const wchar_t* pFormat, ...);
std::wstring zev_vformat_wstring(const wchar_t* pFormat, va_list args);
std::string zev_format_string(const char* pFormat, ...);
std::string zev_vformat_string(const char* pFormat, va_list args);

// What cannot be converted becomes U+FFFD.
std::string zev_wstring_to_utf8(std::wstring_view text);
std::wstring zev_utf8_to_wstring(std::string_view text);

// From the C run-time's current multibyte code page. Empty when the text is not valid in it.
std::wstring zev_mbs_to_wstring(const std::string& text);

// One byte for every two hexadecimal digits; 0 for a pair that is no number.
std::string zev_hex_to_bytes(std::string_view hexText);

// Replaces every "%XX" by its byte, which is 0 when XX is no number. A "%" too near the end stands for itself.
std::string PercentDecode(std::string_view text);

// The percent-decoded text, up to the first NUL, as wide text.
std::wstring zev_url_decode(std::string_view text);

}  // namespace zev
