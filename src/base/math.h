// Integer arithmetic for sizes and pitches. Plain C++; any thread.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>

namespace zev {

// For a value of 0 or more and a positive divisor. Cannot overflow.
template <std::integral T>
constexpr T CeilDiv(T value, std::type_identity_t<T> divisor) {
  return static_cast<T>(value / divisor + (value % divisor != 0 ? 1 : 0));
}

// The next multiple of any positive `alignment`. The caller knows that it fits in T.
template <std::integral T>
constexpr T AlignUp(T value, std::type_identity_t<T> alignment) {
  return static_cast<T>(CeilDiv(value, alignment) * alignment);
}

// The exact product, or nothing when it does not fit in Result: `CheckedMultiply<size_t>(pitch, rows)`.
template <std::integral Result>
constexpr std::optional<Result> CheckedMultiply(std::integral auto a, std::integral auto b) {
  Result product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// The exact sum, or nothing when it does not fit in Result.
template <std::integral Result>
constexpr std::optional<Result> CheckedAdd(std::integral auto a, std::integral auto b) {
  Result sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

}  // namespace zev
