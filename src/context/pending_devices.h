// Stands in for the creators of the compute devices until those are built.
#pragma once

#include "zev/context.h"
#include "zev/device_compute.h"

namespace zev {

inline ZEV_RESULT ZEVCreateDeviceOpenCL(ZEVContextEx*, ZEVDeviceCompute**) { return ZEV_NOT_SUPPORTED; }
inline ZEV_RESULT ZEVCreateDevicePYN_DX9(ZEVContextEx*, ZEVDeviceCompute**) { return ZEV_NOT_SUPPORTED; }
inline ZEV_RESULT ZEVCreateDevicePYN_DX11(ZEVContextEx*, ZEVDeviceCompute**) { return ZEV_NOT_SUPPORTED; }

}  // namespace zev
