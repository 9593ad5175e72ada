// The DLL without memory, on whichever of its threads that happens. One at a time.
#pragma once

#include "base/library.h"
#include "settings.h"
#include "support/failing_malloc.h"

namespace zev::test {

// So that the DLL is loaded before its import table is patched.
struct LoadedProduct {
  const Library module{kModuleFileName};
};

// The test, the driver and Media Foundation keep their memory.
class FailingHeap : private LoadedProduct, public FailingMalloc {
 public:
  FailingHeap() : FailingMalloc(module.Get()) {}
};

}  // namespace zev::test
