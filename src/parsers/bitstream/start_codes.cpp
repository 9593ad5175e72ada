#include "parsers/bitstream/start_codes.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>

namespace zev {
namespace {

constexpr uint8_t kEmulationPreventionByte = 3;

// The offset of the first 00 00 `third` at or after `from`, or data.size().
size_t FindAfterTwoZeros(ByteSpan data, size_t from, uint8_t third) {
  constexpr size_t kLanes = sizeof(__m128i);
  const auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + at)); };
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(third));

  size_t at = std::min(from, data.size());
  for (; data.size() - at >= kLanes + 2; at += kLanes) {
    const __m128i difference = _mm_or_si128(_mm_or_si128(load(at), load(at + 1)), _mm_xor_si128(load(at + 2), wanted));
    const unsigned matches = _mm_movemask_epi8(_mm_cmpeq_epi8(difference, _mm_setzero_si128()));
    if (matches != 0) return at + std::countr_zero(matches);
  }
  for (; data.size() - at >= 3; ++at) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == third) return at;
  }
  return data.size();
}

}  // namespace

size_t FindStartCode(ByteSpan data, size_t from) { return FindAfterTwoZeros(data, from, 1); }

std::optional<ByteSpan> TakeStartCodedUnit(ByteSpan& rest) {
  const size_t prefix = FindStartCode(rest);
  if (prefix == rest.size()) {
    rest = {};
    return std::nullopt;
  }
  const size_t begin = prefix + kStartCodePrefixSize;
  const size_t end = FindStartCode(rest, begin);
  const ByteSpan unit = rest.subspan(begin, end - begin);
  rest = rest.subspan(end);
  return unit;
}

std::optional<ByteSpan> TakeLengthPrefixedUnit(ByteSpan& rest, size_t lengthSize) {
  if (rest.size() < lengthSize) return std::nullopt;
  const size_t length = ReadBigEndian(rest.first(lengthSize));
  if (rest.size() - lengthSize < length) return std::nullopt;
  const ByteSpan unit = rest.subspan(lengthSize, length);
  rest = rest.subspan(lengthSize + length);
  return unit;
}

ByteSpan TrimTrailingZeros(ByteSpan data) {
  while (!data.empty() && data.back() == 0) data = data.first(data.size() - 1);
  return data;
}

ByteSpan RemoveEmulationPrevention(ByteSpan unit, std::vector<uint8_t>& scratch, size_t limit) {
  // At most every third byte goes, so twice the limit always yields enough.
  if (limit < unit.size() / 2) unit = unit.first(2 * limit);

  size_t escape = FindAfterTwoZeros(unit, 0, kEmulationPreventionByte);
  if (escape == unit.size()) return unit.first(std::min(limit, unit.size()));

  scratch.resize(unit.size());
  auto out = scratch.begin();
  while (escape != unit.size()) {
    out = std::copy_n(unit.begin(), escape + 2, out);
    unit = unit.subspan(escape + 3);
    escape = FindAfterTwoZeros(unit, 0, kEmulationPreventionByte);
  }
  out = std::copy(unit.begin(), unit.end(), out);
  return ByteSpan(scratch).first(std::min<size_t>(limit, out - scratch.begin()));
}

// H.264 7.4.1, H.265 7.4.2
std::optional<size_t> EscapedSize(ByteSpan payload, size_t rbspSize) {
  size_t size = 0;
  for (size_t zeros = 0; rbspSize > 0 && size < payload.size(); ++size) {
    const bool isEscape = zeros >= 2 && payload[size] == kEmulationPreventionByte;
    if (isEscape && size + 1 < payload.size() && payload[size + 1] > 3) return std::nullopt;
    if (!isEscape) --rbspSize;
    zeros = payload[size] == 0 ? zeros + 1 : 0;
  }
  return size;
}

}  // namespace zev
