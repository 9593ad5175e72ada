// Creates compute devices for the context, which then calls their Init. Any thread.
#pragma once

#include "zev/context.h"
#include "zev/device_compute.h"

namespace zev {

// Each loads the OpenCL library of its memory type and hands out one reference; a failure hands out nothing.
ZEV_RESULT ZEVCreateDeviceOpenCL(ZEVContextEx* pContext, ZEVDeviceCompute** ppDevice) noexcept;
ZEV_RESULT ZEVCreateDevicePYN_DX9(ZEVContextEx* pContext, ZEVDeviceCompute** ppDevice) noexcept;
ZEV_RESULT ZEVCreateDevicePYN_DX11(ZEVContextEx* pContext, ZEVDeviceCompute** ppDevice) noexcept;

}  // namespace zev
