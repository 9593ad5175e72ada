// Keeps images of a Direct3D surface acquired for OpenCL. One thread at a time; acquiring and giving back both wait
// for the device's queue.
#pragma once

#include <span>

#include "devices/opencl/device_compute_impl.h"

namespace zev {

enum class SharingApi { Direct3D9, Direct3D11 };

// The holder's last release gives the images back to Direct3D. A failure leaves nothing acquired.
ZEV_RESULT AcquireSharedImages(ZEVDeviceComputeImpl* pDevice, SharingApi api, std::span<const CLOwned<cl_mem>> images,
                               ZEVResourceHolderPtr& pHolder);

}  // namespace zev
