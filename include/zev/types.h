// The calling convention and the small value records that all framework interfaces share. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

// Interface operations use the convention of COM methods, so that modules built apart can call each other.
#ifdef _WIN32
#define ZEV_CALL __stdcall
#else
#define ZEV_CALL
#endif

namespace zev {

struct ZEVRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  bool operator==(const ZEVRect&) const = default;
};

struct ZEVSize {
  int32_t width;
  int32_t height;

  bool operator==(const ZEVSize&) const = default;
};

struct ZEVPoint {
  int32_t x;
  int32_t y;

  bool operator==(const ZEVPoint&) const = default;
};

struct ZEVRate {
  uint32_t numerator;
  uint32_t denominator;

  bool operator==(const ZEVRate&) const = default;
};

struct ZEVRatio {
  uint32_t numerator;
  uint32_t denominator;

  bool operator==(const ZEVRatio&) const = default;
};

struct ZEVColor {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t a;

  bool operator==(const ZEVColor&) const = default;
};

}  // namespace zev
