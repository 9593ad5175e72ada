#include "devices/opencl/shared_images.h"

#include <array>
#include <utility>

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = ZEVDeviceComputeImpl::kTraceScope;

// The two sharing extensions differ only in their names.
using EnqueueFunction = decltype(CLFunctionTable::clEnqueueAcquireD3D11ObjectsKHR);

struct Handover {
  EnqueueFunction CLFunctionTable::*enqueue;
  const char* timedName;
  const wchar_t* enqueueText;
};

struct Sharing {
  Handover acquire;
  Handover release;
  const wchar_t* retainText;
  const wchar_t* waitText;
  const wchar_t* releaseEventText;
  const wchar_t* releaseImageText;
};

constexpr Sharing kDirect3D9 = {
    {&CLFunctionTable::clEnqueueAcquireDX9MediaSurfacesKHR, "AcquireInteroppedObjectDX9",
     L"clEnqueueAcquireDX9MediaSurfacesKHR(m_clCommandQueue, 1, (cl_mem*)(&clImages[i]), 0, NULL, &events[i])"},
    {&CLFunctionTable::clEnqueueReleaseDX9MediaSurfacesKHR, "ReleaseInteroppedObjectDX9",
     L"clEnqueueReleaseDX9MediaSurfacesKHR(m_clCommandQueue, 1, &clImages[i], 0, NULL, &events[i])"},
    L"clRetainMemObject(clImages[i])",
    L"clWaitForEvents(static_cast<cl_uint>(count), &events[0])",
    L"clReleaseEvent(events[i])",
    L"clReleaseMemObject(clImages[i])",
};

constexpr Sharing kDirect3D11 = {
    {&CLFunctionTable::clEnqueueAcquireD3D11ObjectsKHR, "AcquireInteroppedObjectDX11",
     L"clEnqueueAcquireD3D11ObjectsKHR(m_clCommandQueue, 1, &clImage, 0, NULL, &clWaitEvent)"},
    {&CLFunctionTable::clEnqueueReleaseD3D11ObjectsKHR, "ReleaseInteroppedObjectDX11",
     L"clEnqueueReleaseD3D11ObjectsKHR(m_clCommandQueue, 1, &clImage, 0, NULL, &clWaitEvent)"},
    L"clRetainMemObject(clImage)",
    L"clWaitForEvents(1, &clWaitEvent)",
    L"clReleaseEvent(clWaitEvent)",
    L"clReleaseMemObject(clImage)",
};

ZEV_RESULT Checked(cl_int status, const wchar_t* text) {
  ZEV_CHECK_OPENCL(status, text);
  return ZEV_OK;
}

class SharedImagesHolder : public ZEVInterfaceImpl<ZEVDevice::ResourceHolder> {
 public:
  SharedImagesHolder(ZEVDeviceComputeImpl* pDevice, const Sharing& sharing)
      : m_pDevice(pDevice), m_cl(pDevice->CL()), m_sharing(sharing) {}

  // Goes on after a failure: whatever can still be given back, is.
  ~SharedImagesHolder() override {
    const ZEVDeviceImpl::TimedOperation timed(m_pDevice.Get(), m_sharing.release.timedName);
    for (size_t i = 0; i < m_acquiredCount; ++i) Enqueue(m_sharing.release, m_images[i]);
    // Direct3D may take the surface next, so the queue must be done with it in any case.
    if (const bool allEnqueued = m_eventCount == m_acquiredCount; WaitForEnqueued() != ZEV_OK || !allEnqueued) {
      m_cl.clFinish(m_pDevice->GetNativeCommandQueue());
    }
    for (cl_mem image : m_images) {
      if (image) Checked(m_cl.clReleaseMemObject(image), m_sharing.releaseImageText);
    }
  }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDevice::ResourceHolder>(this, iid, ppInterface);
  }

  ZEV_RESULT AcquireImages(std::span<const CLOwned<cl_mem>> images) {
    const ZEVDeviceImpl::TimedOperation timed(m_pDevice.Get(), m_sharing.acquire.timedName);
    ZEV_RESULT result = ZEV_OK;
    for (size_t i = 0; i < images.size() && result == ZEV_OK; ++i) result = AcquireNext(images[i].get());
    const ZEV_RESULT waitResult = WaitForEnqueued();
    return result != ZEV_OK ? result : waitResult;
  }

 private:
  ZEV_RESULT AcquireNext(cl_mem image) {
    ZEV_CHECK_OPENCL(m_cl.clRetainMemObject(image), m_sharing.retainText);
    m_images[m_acquiredCount] = image;
    const ZEV_RESULT result = Enqueue(m_sharing.acquire, image);
    if (result == ZEV_OK) ++m_acquiredCount;
    return result;
  }

  ZEV_RESULT Enqueue(const Handover& handover, cl_mem image) {
    cl_command_queue queue = m_pDevice->GetNativeCommandQueue();
    ZEV_CHECK_OPENCL((m_cl.*handover.enqueue)(queue, 1, &image, 0, nullptr, &m_events[m_eventCount]),
                     handover.enqueueText);
    ++m_eventCount;
    return ZEV_OK;
  }

  ZEV_RESULT WaitForEnqueued() {
    const cl_uint count = std::exchange(m_eventCount, 0);
    if (count == 0) return ZEV_OK;
    const ZEV_RESULT result = Checked(m_cl.clWaitForEvents(count, m_events.data()), m_sharing.waitText);
    for (cl_uint i = 0; i < count; ++i) Checked(m_cl.clReleaseEvent(m_events[i]), m_sharing.releaseEventText);
    return result;
  }

  const ZEVDeviceComputeImplPtr m_pDevice;
  const CLFunctionTable& m_cl;
  const Sharing& m_sharing;
  std::array<cl_mem, ZEVSurfaceData::kMaxPlanes> m_images = {};  // each with a reference; the acquired ones first
  cl_uint m_acquiredCount = 0;
  std::array<cl_event, ZEVSurfaceData::kMaxPlanes> m_events = {};  // of the commands not yet waited for
  cl_uint m_eventCount = 0;
};

}  // namespace

ZEV_RESULT AcquireSharedImages(ZEVDeviceComputeImpl* pDevice, SharingApi api, std::span<const CLOwned<cl_mem>> images,
                               ZEVResourceHolderPtr& pHolder) {
  const auto pNew = ZEVMakeObject<SharedImagesHolder>(pDevice, api == SharingApi::Direct3D9 ? kDirect3D9 : kDirect3D11);
  const ZEV_RESULT result = pNew->AcquireImages(images);
  if (result == ZEV_OK) pHolder = pNew.Get();
  return result;
}

}  // namespace zev
