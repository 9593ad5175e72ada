// Prints what every other thread of this process is doing: its id and the calls on its stack. For a test
// program that is about to give up on a case that hangs; any thread may call it, at any time.
#pragma once

#include <cstdio>

namespace zev::test {

void PrintThreadStacks(std::FILE* pOut);

}  // namespace zev::test
