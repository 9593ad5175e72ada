#include "base/url_parser.h"

#include "base/text.h"

namespace zev {
namespace {

// `rest` is what follows the protocol. A drive or a backslash before the first slash means that there is no host.
std::string_view SkipHost(std::string_view rest) {
  const size_t slash = rest.find('/');
  const bool startsWithDrive = slash == 2 && rest[1] == ':';
  if (slash == rest.npos || startsWithDrive || rest.find('\\') < slash) return rest;
  return rest.substr(slash + 1);
}

bool HasEscapedNul(std::string_view text) { return PercentDecode(text).find('\0') != std::string::npos; }

}  // namespace

std::optional<ParsedUrl> ParseUrl(std::wstring_view url) {
  constexpr std::string_view kProtocolEnd = "://";
  const std::string text = zev_wstring_to_utf8(url);

  std::string_view protocol;
  std::string_view rest = text;
  if (const size_t end = rest.find(kProtocolEnd); end != rest.npos) {
    protocol = rest.substr(0, end);
    rest.remove_prefix(end + kProtocolEnd.size());
  }
  rest = SkipHost(rest);
  const std::string_view path = rest.substr(0, rest.find('?'));

  if (text.find("%00") != text.npos || HasEscapedNul(protocol) || HasEscapedNul(path)) return std::nullopt;
  return ParsedUrl{zev_url_decode(protocol), zev_url_decode(path)};
}

}  // namespace zev
