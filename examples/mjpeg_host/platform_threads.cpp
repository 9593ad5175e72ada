#include "examples/mjpeg_host/platform_threads.h"

#include <evr.h>
#include <mfapi.h>

#include "examples/mjpeg_host/com.h"

namespace example {

void KeepPlatformThreadsUntilExit() {
  // Media Foundation counts its starts, and this one is never matched, so MFShutdown leaves the work queue running.
  CHECK(MFStartup(MF_VERSION));
  IMFSample* pKept = nullptr;  // never released
  CHECK(MFCreateVideoSampleFromSurface(nullptr, &pKept));
}

}  // namespace example
