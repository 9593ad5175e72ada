// The one file that is compiled apart for each of the two libraries.
#include "emulator/opencl/runtime.h"

namespace zev::emulator {

bool IsComputeLibrary() { return ZEV_COMPUTE_LIBRARY; }

}  // namespace zev::emulator
