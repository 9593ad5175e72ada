// The compute device's buffers: allocation and fills.
#include <limits>

#include "base/math.h"
#include "devices/opencl/device_compute_impl.h"
#include "devices/opencl/programs_compute.h"

namespace zev {
namespace {

constexpr char kZeroKernelSource[] =
    "__kernel void ZeroBufferUChar(__global uchar *pBuffer, uint offset, uint size)                                \n"
    "{                                                                                                             \n"
    "    uint index = get_global_id(0);                                                                            \n"
    "    if (index < size) {                                                                                       \n"
    "        pBuffer[index + offset] = 0;                                                                          \n"
    "    }                                                                                                         \n"
    "}                                                                                                             \n";
static_assert(sizeof(kZeroKernelSource) == 778);

constexpr size_t kZeroGroupSize = 64;

// The kernel computes its addresses in 32 bits.
constexpr size_t kZeroRangeLimit = std::numeric_limits<uint32_t>::max() - kZeroGroupSize;

}  // namespace

ZEV_RESULT ZEVDeviceComputeImpl::AllocBuffer(size_t size, void** ppMemory) {
  ZEV_CHECK_POINTER(ppMemory);
  cl_int status = CL_SUCCESS;
  *ppMemory = CL().clCreateBuffer(m_clContext.get(), CL_MEM_READ_WRITE, size, nullptr, &status);
  ZEV_CHECK_OPENCL(status, L"AllocBuffer - clCreateBuffer");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::AttachInnerBuffer(size_t, void* pMemory) {
  ZEV_CHECK_OPENCL(CL().clRetainMemObject(AsMemory(pMemory)), L"clRetainMemObject");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::ReleaseBuffer(void* pMemory, bool) {
  ZEV_CHECK_OPENCL(CL().clReleaseMemObject(AsMemory(pMemory)), L"clReleaseMemObject");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::FillBuffer(void* pDst, size_t dstOffset, size_t size, const void* pPattern,
                                            size_t patternSize) {
  const bool isZeroByte = pPattern && patternSize == 1 && *static_cast<const uint8_t*>(pPattern) == 0;
  if (isZeroByte && IsSystemOpenCL()) return ZeroBuffer(pDst, dstOffset, size);

  ProfileScope profile = Profile("cl.FillBuffer");
  ZEV_CHECK_OPENCL(CL().clEnqueueFillBuffer(m_clCommandQueue.get(), AsMemory(pDst), pPattern, patternSize, dstOffset,
                                            size, 0, nullptr, profile.EventSlot()),
                   L"FillBuffer() - clEnqueueFillBuffer() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::ZeroBuffer(void* pDst, size_t dstOffset, size_t size) {
  ZEV_CHECK(m_pKernelZeroBufferUChar, ZEV_NOT_INITIALIZED);
  ZEVLock lock(&m_zeroKernelLock);
  ZEV_CHECK_RESULT(m_pKernelZeroBufferUChar->SetArgBuffer(0, pDst),
                   L"m_pKernelZeroBufferUChar->SetArgBuffer(0, pDestHandle)");

  // The driver checks the range of a fill command, but it cannot know what a kernel will write.
  size_t bufferSize = 0;
  ZEV_CHECK_OPENCL(GetInfo(CL().clGetMemObjectInfo, AsMemory(pDst), CL_MEM_SIZE, &bufferSize),
                   L"ZeroBuffer() - clGetMemObjectInfo() failed");
  ZEV_CHECK(dstOffset <= bufferSize && size <= bufferSize - dstOffset, ZEV_OPENCL_FAILED);
  ZEV_CHECK(dstOffset + size <= kZeroRangeLimit, ZEV_INVALID_ARG);

  ZEV_CHECK_RESULT(m_pKernelZeroBufferUChar->SetArgInt32(1, static_cast<int32_t>(dstOffset)),
                   L"m_pKernelZeroBufferUChar->SetArgInt32(1, (zev_int32)dstOffset)");
  ZEV_CHECK_RESULT(m_pKernelZeroBufferUChar->SetArgInt32(2, static_cast<int32_t>(size)),
                   L"m_pKernelZeroBufferUChar->SetArgInt32(2, (zev_int32)dstSize)");
  const size_t globalWorkSize[] = {AlignUp(size, kZeroGroupSize), 1, 1};
  const size_t localWorkSize[] = {kZeroGroupSize, 1, 1};
  ZEV_CHECK_RESULT(m_pKernelZeroBufferUChar->Enqueue(3, nullptr, globalWorkSize, localWorkSize),
                   L"m_pKernelZeroBufferUChar->Enqueue(3, NULL, globalWorkSize, localWorkSize)");
  return ZEV_OK;
}

// Every device registers the kernel; the registry answers all of them with the id it gave the first.
ZEV_RESULT ZEVDeviceComputeImpl::LoadZeroKernel() {
  uint64_t kernelID = ~uint64_t{0};
  ZEVProgramsCompute::Get().RegisterKernelSource(&kernelID, L"ZeroBufferUChar", "ZeroBufferUChar",
                                                 sizeof(kZeroKernelSource), kZeroKernelSource, "");
  // Unlike a caller's kernel, this one must not keep the device alive that holds it.
  ZEV_CHECK_RESULT(CreateKernel(kernelID, nullptr, m_pKernelZeroBufferUChar.Receive()),
                   L"GetKernel(zeroBufferKernelID, &m_pKernelZeroBufferUChar)");
  return ZEV_OK;
}

}  // namespace zev
