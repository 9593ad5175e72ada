// How much of the system's resources this process holds, counted in ways that work under Wine. Any thread.
#pragma once

#include <cstdint>

namespace zev::test {

struct ProcessCounts {
  static ProcessCounts Now();

  int handles = 0;
  int threads = 0;  // but for those of the system's pools, which come and go by themselves
};

struct HeapUse {
  // Of the C run-time's heap, which the test, the DLL and the emulated driver share.
  static HeapUse OfRunTime();
  // Of every heap, so with what Media Foundation and COM hold.
  static HeapUse OfProcess();

  int64_t blocks = 0;
  int64_t bytes = 0;
};

uint32_t FirstFreeTlsSlot();

}  // namespace zev::test
