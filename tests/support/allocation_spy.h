// Watches the calling thread's uses of operator new in the test program; a DLL has its own. A program that links this
// also has every deleted block wiped, so that using one shows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev::test {

class AllocationSpy {
 public:
  // Allocations fail once that many have been granted.
  explicit AllocationSpy(size_t granted = SIZE_MAX);
  ~AllocationSpy();

  // Refused ones count too.
  size_t Count() const;
};

}  // namespace zev::test
