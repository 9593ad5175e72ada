// Finds the units of a stream, by start code or by length field, and undoes emulation prevention. Plain C++; any
// thread. Everything here takes time linear in its input, whatever the bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "parsers/bitstream/byte_span.h"

namespace zev {

inline constexpr uint8_t kStartCodePrefix[] = {0, 0, 1};
inline constexpr size_t kStartCodePrefixSize = sizeof(kStartCodePrefix);

// The offset of the first 00 00 01 at or after `from`, or data.size().
size_t FindStartCode(ByteSpan data, size_t from = 0);

// Takes the next unit off the front of `rest`: the bytes between a start code prefix and the following one or the end,
// trailing zeros included. Whatever precedes the prefix is dropped. A unit may be empty; nothing means no more prefix.
std::optional<ByteSpan> TakeStartCodedUnit(ByteSpan& rest);

// Takes a unit behind a big-endian length of 1 to 4 bytes off the front of `rest`. Answers nothing, and leaves `rest`
// as it was, when the length or the unit is not all there.
std::optional<ByteSpan> TakeLengthPrefixedUnit(ByteSpan& rest, size_t lengthSize);

ByteSpan TrimTrailingZeros(ByteSpan data);

// The unit with every 00 00 03 reduced to 00 00, or its first `limit` bytes when only a header is wanted. The result
// points into the unit itself when there was nothing to remove, and otherwise into `scratch`.
ByteSpan RemoveEmulationPrevention(ByteSpan unit, std::vector<uint8_t>& scratch,
                                   size_t limit = std::numeric_limits<size_t>::max());

// How many bytes of the payload hold its first `rbspSize` bytes of RBSP. Nothing when emulation prevention among them
// is invalid.
std::optional<size_t> EscapedSize(ByteSpan payload, size_t rbspSize);

}  // namespace zev
