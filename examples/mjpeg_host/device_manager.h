// The device managers with which a pipeline tells a transform where its frames are wanted.
#pragma once

#include "examples/mjpeg_host/com.h"

namespace example {

// Each holds a new device on the default adapter.
ComPtr<IUnknown> MakeD3D11Manager();
ComPtr<IUnknown> MakeD3D9Manager();

}  // namespace example
