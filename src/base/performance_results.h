// The monitor's built-in callback, which prints a counter's final figures to the trace as a table. Any thread.
#pragma once

#include "zev/performance_counter.h"

namespace zev {

class ZEVPerformanceCallbackImpl final : public ZEVPerformanceCallback {
 public:
  void ZEV_CALL OnFrame(ZEVPerformanceCounter* /*pCounter*/) override {}
  void ZEV_CALL OnResults(ZEVPerformanceCounter* pCounter) override;
};

}  // namespace zev
