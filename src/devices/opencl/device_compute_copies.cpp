// The compute device's copies, each one OpenCL command. The driver checks handles and ranges.
#include "devices/opencl/device_compute_impl.h"
#include "devices/opencl/image_format.h"

namespace zev {

// `enqueue` takes the command's event argument. A blocking copy watches its own event besides the queue, because
// clFinish also succeeds when the command was aborted.
template <typename Enqueue>
ZEV_RESULT ZEVDeviceComputeImpl::CopyWithHost(const char* name, const wchar_t* failureText, bool blocking,
                                              const Enqueue& enqueue) {
  const TimedOperation timed(this, name);
  cl_event event = nullptr;
  ZEV_CHECK_OPENCL(enqueue(blocking ? &event : nullptr), failureText);
  if (!blocking) return ZEV_OK;

  const CLOwned<cl_event> owned = Own(CL(), event);
  FinishQueue();
  ZEV_CHECK_OPENCL(CL().clWaitForEvents(1, &event), L"%hs() - clWaitForEvents() failed", name);
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size,
                                                  bool blocking) {
  const auto enqueue = [&](cl_event* pEvent) {
    return CL().clEnqueueReadBuffer(m_clCommandQueue.get(), AsMemory(pSrc), CL_FALSE, srcOffset, size, pHostDst, 0,
                                    nullptr, pEvent);
  };
  return CopyWithHost("CopyBufferToHost", L"CopyBufferToHost() - clEnqueueReadBuffer() failed", blocking, enqueue);
}

ZEV_RESULT ZEVDeviceComputeImpl::CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                                    bool blocking) {
  const auto enqueue = [&](cl_event* pEvent) {
    return CL().clEnqueueWriteBuffer(m_clCommandQueue.get(), AsMemory(pDst), CL_FALSE, dstOffset, size, pHostSrc, 0,
                                     nullptr, pEvent);
  };
  return CopyWithHost("CopyBufferFromHost", L"CopyBufferFromHost() - clEnqueueWriteBuffer() failed", blocking, enqueue);
}

ZEV_RESULT ZEVDeviceComputeImpl::CopyImageToHost(void* pHostDst, void* pSrcImage, const size_t* srcOrigin,
                                                 const size_t* region, size_t hostRowPitch, bool blocking) {
  const auto enqueue = [&](cl_event* pEvent) {
    return CL().clEnqueueReadImage(m_clCommandQueue.get(), AsMemory(pSrcImage), CL_FALSE, srcOrigin, region,
                                   hostRowPitch, 0, pHostDst, 0, nullptr, pEvent);
  };
  return CopyWithHost("CopyImageToHost", L"CopyImageToHost() clEnqueueReadImage() failed", blocking, enqueue);
}

ZEV_RESULT ZEVDeviceComputeImpl::CopyImageFromHost(void* pDstImage, const size_t* dstOrigin, const void* pHostSrc,
                                                   const size_t* region, size_t hostRowPitch, bool blocking) {
  const auto enqueue = [&](cl_event* pEvent) {
    return CL().clEnqueueWriteImage(m_clCommandQueue.get(), AsMemory(pDstImage), CL_FALSE, dstOrigin, region,
                                    hostRowPitch, 0, pHostSrc, 0, nullptr, pEvent);
  };
  return CopyWithHost("CopyImageFromHost", L"CopyImageFromHost() clEnqueueWriteImage() failed", blocking, enqueue);
}

ZEV_RESULT ZEVDeviceComputeImpl::CopyBuffer(void* pDst, size_t dstOffset, void* pSrc, size_t srcOffset, size_t size) {
  ProfileScope profile = Profile("cl.CopyBuffer");
  ZEV_CHECK_OPENCL(CL().clEnqueueCopyBuffer(m_clCommandQueue.get(), AsMemory(pSrc), AsMemory(pDst), srcOffset,
                                            dstOffset, size, 0, nullptr, profile.EventSlot()),
                   L"CopyBuffer() - clEnqueueCopyBuffer() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::CopyImage(void* pDstImage, const size_t* dstOrigin, void* pSrcImage,
                                           const size_t* srcOrigin, const size_t* region) {
  ProfileScope profile = Profile("cl.CopyImage");
  ZEV_CHECK_OPENCL(CL().clEnqueueCopyImage(m_clCommandQueue.get(), AsMemory(pSrcImage), AsMemory(pDstImage), srcOrigin,
                                           dstOrigin, region, 0, nullptr, profile.EventSlot()),
                   L"CopyImage() clEnqueueCopyImage() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY,
                                                   ZEVSurfaceData* pSrc, int32_t srcX, int32_t srcY, int32_t width,
                                                   int32_t height) {
  const TimedOperation timed(this, "CopySurfaceRegion");
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(pSrc);
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(pDst->format); ++plane) {
    const PlaneRegion to = GetPlaneRegion(pDst->format, plane, dstX, dstY, width, height);
    const PlaneRegion from = GetPlaneRegion(pDst->format, plane, srcX, srcY, width, height);
    ZEV_CHECK_RESULT(CopyImage(pDst->native[plane], to.origin, pSrc->native[plane], from.origin, from.size),
                     L"CopyImage(imageDst, dst_origin, imageSrc, src_origin, region)");
  }
  return ZEV_OK;
}

}  // namespace zev
