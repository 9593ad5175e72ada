// Takes the protocol and the path out of [protocol://][host[:port]/]path[?query]. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zev {

// Both are percent-decoded.
struct ParsedUrl {
  std::wstring protocol;  // empty when the URL names none
  std::wstring path;
};

// Nothing when an escape stands for a NUL, which would silently cut the text short.
std::optional<ParsedUrl> ParseUrl(std::wstring_view url);

}  // namespace zev
