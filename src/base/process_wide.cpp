#include "base/process_wide.h"

#include "base/events_counter.h"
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

// Lies here, in a file that every module links, because the linker would drop a file of its own while nobody counts.
// Not a ProcessWide, since the report is due at process exit too.
[[gnu::init_priority(kServicePriority)]] ZEVEventsCounter g_eventsCounter;

}  // namespace

ZEVEventsCounter* ZEVEventsCounter::Get() noexcept { return &g_eventsCounter; }

bool IsModuleUnloading() noexcept {
  const bool isExecutable = GetModuleHandleW(nullptr) == reinterpret_cast<HMODULE>(&__ImageBase);
  return !isExecutable && !zev_is_process_terminating();
}

}  // namespace zev
