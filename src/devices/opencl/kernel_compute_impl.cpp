/*
 * Wraps one cl_kernel: arguments are set one by one, then Enqueue puts the kernel on the device's
 * command queue. The setters meet in SetArgBytes, the one place that calls clSetKernelArg.
 * Arguments stay set in the cl_kernel between runs, so a caller has to set again only those that
 * change.
 */
#include "devices/opencl/kernel_compute_impl.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = ZEVDeviceComputeImpl::kTraceScope;

}  // namespace

// The UTF-8 name is made once here, because Enqueue needs it at every run.
ZEVKernelComputeImpl::ZEVKernelComputeImpl(CLOwned<cl_kernel> kernel, ZEVDeviceComputeImpl* pDevice,
                                           ZEVDeviceComputePtr pKeepAlive, const wchar_t* displayName)
    : m_pKeepAlive(std::move(pKeepAlive)),
      m_pDevice(pDevice),
      m_kernel(std::move(kernel)),
      m_displayName(displayName),
      m_profileName(zev_wstring_to_utf8(displayName)) {}

ZEV_RESULT ZEVKernelComputeImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVKernelCompute>(this, iid, ppInterface);
}

ZEV_RESULT ZEVKernelComputeImpl::SetArgImage(uint32_t index, void* pImage) {
  ZEV_CHECK(pImage != nullptr, ZEV_INVALID_ARG, L"SetArgImage(index=%d) invalid param: pPlane==NULL", index);
  // The argument is the handle itself: SetArg passes the address and size of its copy of the
  // pointer, which is what OpenCL expects for a memory object.
  return SetArg(index, pImage);
}

ZEV_RESULT ZEVKernelComputeImpl::SetArgBuffer(uint32_t index, void* pBuffer) {
  ZEV_CHECK(pBuffer != nullptr, ZEV_INVALID_ARG, L"SetArgBuffer(index=%d) invalid param: buffer==NULL", index);
  return SetArg(index, pBuffer);
}

ZEV_RESULT ZEVKernelComputeImpl::SetArgBytes(uint32_t index, size_t size, const void* pData) {
  ZEV_CHECK_OPENCL(m_pDevice->CL().clSetKernelArg(m_kernel.get(), index, size, pData),
                   L"clSetKernelArg(index=%d) clSetKernelArg() failed", index);
  return ZEV_OK;
}

ZEV_RESULT ZEVKernelComputeImpl::GetCompileWorkgroupSize(size_t workgroupSize[3]) {
  ZEV_CHECK_POINTER(workgroupSize);
  // The answer is fixed when the kernel is built, so it is asked for once. A failed query stores
  // nothing, and the next call tries again.
  if (!m_compileWorkgroupSize) {
    cl_device_id device = m_pDevice->GetNativeDevice();
    ZEV_CHECK(device != nullptr, ZEV_NOT_INITIALIZED, L"GetNativeDevice() failed");
    std::array<size_t, 3> size = {};
    ZEV_CHECK_OPENCL(m_pDevice->CL().clGetKernelWorkGroupInfo(m_kernel.get(), device, CL_KERNEL_COMPILE_WORK_GROUP_SIZE,
                                                              sizeof(size), size.data(), nullptr),
                     L"GetCompileWorkgroupSize - clGetKernelWorkGroupInfo Failed");
    m_compileWorkgroupSize = size;
  }
  std::ranges::copy(*m_compileWorkgroupSize, workgroupSize);
  return ZEV_OK;
}

ZEV_RESULT ZEVKernelComputeImpl::Enqueue(uint32_t dimension, const size_t* globalOffset, const size_t* globalWorkSize,
                                         const size_t* localWorkSize) {
  cl_command_queue queue = m_pDevice->GetNativeCommandQueue();
  ZEV_CHECK(queue != nullptr, ZEV_NOT_INITIALIZED, L"Execute failed: CL is not initialized");
  // A first local size of 0 means that the caller has no wish, and null lets the driver choose.
  if (localWorkSize && localWorkSize[0] == 0) localWorkSize = nullptr;

  ProfileScope profile = m_pDevice->Profile(m_profileName.c_str());
  ZEV_CHECK_OPENCL(
      m_pDevice->CL().clEnqueueNDRangeKernel(queue, m_kernel.get(), dimension, globalOffset, globalWorkSize,
                                             localWorkSize, 0, nullptr, profile.EventSlot()),
      L"EnqueueKernel() clEnqueueNDRangeKernel() failed");
  return ZEV_OK;
}

}  // namespace zev
