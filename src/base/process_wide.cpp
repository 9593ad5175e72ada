#include "base/process_wide.h"

#include "base/os.h"

// The linker's name for the start of the module that this code is in.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace zev {
namespace {

// The statically linked C++ run-time allocates a reserve for exceptions at every load, and never frees it by itself.
struct RunTimeReserve {
  ~RunTimeReserve() {
    if (IsModuleUnloading()) __gnu_cxx::__freeres();
  }
};

[[gnu::init_priority(kTracePriority)]] RunTimeReserve g_runTimeReserve;

}  // namespace

bool IsModuleUnloading() noexcept {
  const bool isExecutable = GetModuleHandleW(nullptr) == reinterpret_cast<HMODULE>(&__ImageBase);
  return !isExecutable && !zev_is_process_terminating();
}

}  // namespace zev
