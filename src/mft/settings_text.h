// The text of the diagnostic settings: "key=value" entries, in a file of any common encoding. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace zev {

using KeyValueList = std::map<std::wstring, std::wstring>;

// Any one of the separators ends an entry. Entries without exactly one "=" are passed over, blanks and tabs around keys
// and values are dropped, and of two entries with one key the later counts.
KeyValueList ParseKeyValueList(std::wstring_view text, std::wstring_view separators);

// Decodes by the byte-order mark, up to the first NUL. UTF-32 is not supported and gives no text.
std::wstring DecodeTextFile(std::span<const uint8_t> bytes);

}  // namespace zev
