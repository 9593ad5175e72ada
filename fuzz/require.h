// A fuzzer's assertion: what must hold for any input at all.
#pragma once

#include <cstdlib>

namespace zev::test {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace zev::test
