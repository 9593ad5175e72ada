// A latch for tests: threads count it down, and whoever waits goes on once it reaches zero. Any thread.
//
// std::latch is not used: in this tool chain's C++ library, its waiter checks the count and then sleeps on a condition
// variable that the last count-down signals without taking the waiter's mutex, so a wake-up that falls between the two
// is lost and the waiter sleeps for good. The same holds for std::barrier, the std semaphores and atomic waits.
#pragma once

#include <atomic>

#include "base/sync.h"

namespace zev::test {

class Latch {
 public:
  explicit Latch(int count) : m_count(count) {}

  void CountDown() {
    if (--m_count == 0) m_open.SetEvent();
  }
  void Wait() { m_open.Lock(); }
  void ArriveAndWait() {
    CountDown();
    Wait();
  }

 private:
  std::atomic<int> m_count;
  ZEVEvent m_open{false, true};  // an event stays set, so a late waiter cannot miss it
};

}  // namespace zev::test
