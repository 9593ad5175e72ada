// A cl_kernel as a framework object, made by its device's GetKernel. One thread at a time.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "devices/opencl/device_compute_impl.h"
#include "zev/kernel_compute.h"

namespace zev {

class ZEVKernelComputeImpl : public ZEVInterfaceImpl<ZEVKernelCompute> {
 public:
  // `pKeepAlive` is the device again, or null for a kernel that the device itself holds.
  ZEVKernelComputeImpl(CLOwned<cl_kernel> kernel, ZEVDeviceComputeImpl* pDevice, ZEVDeviceComputePtr pKeepAlive,
                       const wchar_t* displayName);

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  cl_kernel ZEV_CALL GetNativeKernel() override { return m_kernel.get(); }
  const wchar_t* ZEV_CALL GetKernelName() override { return m_displayName.c_str(); }

  ZEV_RESULT ZEV_CALL SetArgReserved2(uint32_t, uint32_t) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL SetArgReserved4(uint32_t, uint32_t) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL SetArgReserved5(uint32_t, uint32_t) override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL SetArgImage(uint32_t index, void* pImage) override;
  ZEV_RESULT ZEV_CALL SetArgBuffer(uint32_t index, void* pBuffer) override;
  ZEV_RESULT ZEV_CALL SetArgInt32(uint32_t index, int32_t value) override { return SetArg(index, value); }
  ZEV_RESULT ZEV_CALL SetArgInt64(uint32_t index, int64_t value) override { return SetArg(index, value); }
  ZEV_RESULT ZEV_CALL SetArgFloat(uint32_t index, float value) override { return SetArg(index, value); }
  ZEV_RESULT ZEV_CALL SetArgBytes(uint32_t index, size_t size, const void* pData) override;

  ZEV_RESULT ZEV_CALL GetCompileWorkgroupSize(size_t workgroupSize[3]) override;
  ZEV_RESULT ZEV_CALL Enqueue(uint32_t dimension, const size_t* globalOffset, const size_t* globalWorkSize,
                              const size_t* localWorkSize) override;

 private:
  template <typename Value>
  ZEV_RESULT SetArg(uint32_t index, Value value) {
    return SetArgBytes(index, sizeof(value), &value);
  }

  const ZEVDeviceComputePtr m_pKeepAlive;  // goes last: the kernel needs the device's library to be released
  ZEVDeviceComputeImpl* const m_pDevice;
  const CLOwned<cl_kernel> m_kernel;
  const std::wstring m_displayName;
  const std::string m_profileName;
  std::optional<std::array<size_t, 3>> m_compileWorkgroupSize;
};

}  // namespace zev
