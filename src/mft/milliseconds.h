// Spans of the framework clock as the transform's traces give them. Any thread.
#pragma once

#include <cstdint>

#include "base/os.h"

namespace zev {

inline uint64_t MillisecondsSince(int64_t ticks) noexcept {
  return static_cast<uint64_t>(zev_high_precision_clock() - ticks) / (kTicksPerSecond / 1000);
}

}  // namespace zev
