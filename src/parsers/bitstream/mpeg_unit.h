// Walks the start codes of MPEG-1, MPEG-2 and MPEG-4 Part 2 video, which has no emulation prevention. Plain C++; any
// thread.
#pragma once

#include <optional>

#include "parsers/bitstream/start_codes.h"

namespace zev {

// A start code and all that follows it in the data. Where the unit ends is found only on demand: slices are most of a
// stream, and a parser that reads headers need not look at them.
class MpegUnit {
 public:
  // The first unit of the data. A start code with nothing behind it is none.
  static std::optional<MpegUnit> Find(ByteSpan data) {
    const ByteSpan tail = data.subspan(FindStartCode(data));
    return tail.size() > kStartCodeSize ? std::optional(MpegUnit(tail)) : std::nullopt;
  }

  std::optional<MpegUnit> Next() const { return Find(m_tail.subspan(kStartCodeSize)); }

  // The last byte of the start code.
  uint8_t Code() const { return m_tail[kStartCodePrefixSize]; }

  // What lies between the start code and the next prefix.
  ByteSpan Payload() const { return m_tail.first(FindStartCode(m_tail, kStartCodeSize)).subspan(kStartCodeSize); }

  // From the start code to the end of the data.
  ByteSpan Tail() const { return m_tail; }

  static constexpr size_t kStartCodeSize = kStartCodePrefixSize + 1;

 private:
  explicit MpegUnit(ByteSpan tail) : m_tail(tail) {}

  ByteSpan m_tail;
};

}  // namespace zev
