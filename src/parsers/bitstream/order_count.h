// How H.264 (8.2.1.1) and H.265 (8.3.1) recover a picture order count from its low bits. Plain C++; any thread.
#pragma once

#include <cstdint>

namespace zev {

// What to add to the previous picture's PicOrderCntMsb: the count has moved by the shorter way round.
constexpr int32_t OrderCountMsbStep(int64_t prevLsb, int64_t lsb, int32_t maxLsb) {
  if (prevLsb - lsb >= maxLsb / 2) return maxLsb;
  return lsb - prevLsb > maxLsb / 2 ? -maxLsb : 0;
}

}  // namespace zev
