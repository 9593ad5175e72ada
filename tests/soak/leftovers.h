// What a process must have given back once all its transforms and samples are gone. Any thread.
#pragma once

#include <atomic>
#include <string>

#include "mft/com_object.h"
#include "support/process_counts.h"

namespace zev::test {

// Rides on an input sample, and from there on every copy of its attributes and on its frame.
class CountedToken : public ZEVCOMInterfaceImpl<IUnknown> {
 public:
  CountedToken() { ++m_live; }
  ~CountedToken() override { --m_live; }

  static int Live() { return m_live; }

 private:
  static inline std::atomic<int> m_live = 0;
};

// Empty when nothing is left. Media Foundation cleans up on its work queues, so that can take a moment.
std::string DescribeLeftovers(const ProcessCounts& limit);

}  // namespace zev::test
