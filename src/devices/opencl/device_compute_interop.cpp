// Opening Direct3D 9 surfaces and Direct3D 11 textures as OpenCL images, without a copy.
#include <optional>
#include <utility>

#include "base/com_ptr.h"
#include "devices/d3d/private_data.h"
#include "devices/opencl/device_compute_impl.h"
#include "devices/opencl/image_format.h"
#include "devices/opencl/shared_images.h"

namespace zev {
namespace {

// The driver's own way of saying that it cannot share a surface of that kind; CL_INVALID_DEVICE_TYPE is the other.
constexpr cl_int kSurfaceNotShareable = -1022;

// The sharing extensions open only the formats that they list, and refuse the others with
// CL_INVALID_IMAGE_FORMAT_DESCRIPTOR. A copy then carries the surface instead.
bool IsRefusal(cl_int status) {
  return status == CL_INVALID_DEVICE_TYPE || status == kSurfaceNotShareable ||
         status == CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
}

}  // namespace

ZEV_RESULT ZEVDeviceComputeImpl::InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool readOnly,
                                                ResourceHolder** ppHolder) try {
  ZEV_CHECK(pSrc && pDst && ppHolder, ZEV_INVALID_POINTER);
  const ZEV_MEMORY_TYPE type = pSrc->pDevice ? pSrc->pDevice->GetType() : ZEV_MEMORY_UNKNOWN;
  if (!IsInteropMemoryType(type)) return ZEV_NOT_SUPPORTED;

  const TimedOperation timed(this, "InteropToCompute");
  const ZEV_SURFACE_FORMAT format = pSrc->format;
  if (format == ZEV_SURFACE_NV12 && !readOnly && !m_image2DFromBuffer) return ZEV_NOT_SUPPORTED;

  // With CL_CONTEXT_INTEROP_USER_SYNC the driver does not wait for what Direct3D is still writing.
  ZEV_CHECK_RESULT(pSrc->pDevice->FinishQueue());

  const cl_mem_flags flags = readOnly ? CL_MEM_READ_ONLY : CL_MEM_READ_WRITE;
  ZEVResourceHolderPtr pHolder;
  PlaneImages planes;
  ZEV_RESULT result =
      type == ZEV_MEMORY_DX9
          ? InteropDX9ToOpenCL(static_cast<IDirect3DSurface9*>(pSrc->native[0]), format, flags, planes, pHolder)
          : InteropDX11ToOpenCL(static_cast<ID3D11Texture2D*>(pSrc->native[0]), format, flags, planes, pHolder);

  ZEVSurfaceData layout = *pDst;
  layout.format = format;
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format) && result == ZEV_OK; ++plane) {
    layout.pPlanesWidth[plane] = pSrc->pPlanesWidth[plane];
    layout.pPlanesHeight[plane] = pSrc->pPlanesHeight[plane];
    result = ViewAsPlaneFormat(planes[plane], GetCLImageFormat(format, plane));
  }
  if (result == ZEV_OK) result = FillRecord(layout, planes, m_pitchAlignment, pDst);
  if (result == ZEV_OK && pHolder) *ppHolder = pHolder.Detach();
  return result;
} catch (...) {
  return ZEVResultFromException();
}

// Shared images have normalised channels, but copies and kernels expect the same format of every plane image. The
// channel order counts too: Direct3D 9 shares A8, in which GRAY8 surfaces are made, as CL_A, whose samples a kernel
// that reads the first channel would never see.
ZEV_RESULT ZEVDeviceComputeImpl::ViewAsPlaneFormat(CLOwned<cl_mem>& image, const cl_image_format& expected) {
  cl_image_format actual = {};
  GetInfo(CL().clGetImageInfo, image.get(), CL_IMAGE_FORMAT, &actual);
  if (actual.image_channel_data_type == expected.image_channel_data_type &&
      actual.image_channel_order == expected.image_channel_order) {
    return ZEV_OK;
  }
  cl_int status = CL_SUCCESS;
  image = Own(CL(), CL().clConvertImageQOR(m_clContext.get(), image.get(), &expected, &status));
  ZEV_CHECK_OPENCL(status, L"clConvertImageQOR() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::InteropDX9ToOpenCL(IDirect3DSurface9* pSurface, ZEV_SURFACE_FORMAT format,
                                                    cl_mem_flags flags, PlaneImages& planes,
                                                    ZEVResourceHolderPtr& pHolder) {
  const TimedOperation timed(this, "InteropDX9ToOpenCL");
  ComPtr<IDirect3DDevice9> pOwner;
  if (FAILED(pSurface->GetDevice(&pOwner)) || pOwner.Get() != GetContext()->GetDX9(ZEV_DX9)) return ZEV_NOT_SUPPORTED;

  cl_dx9_surface_info_khr info = {pSurface, GetSharedHandle(pSurface)};
  if (IsSystemOpenCL() && !info.shared_handle) return ZEV_SURFACE_MUST_BE_SHARED;

  const int32_t planesCount = ZEVSurfaceGetPlanesCount(format);
  for (int32_t plane = 0; plane < planesCount; ++plane) {
    cl_int status = CL_SUCCESS;
    planes[plane] = Own(CL(), CL().clCreateFromDX9MediaSurfaceKHR(m_clContext.get(), flags, CL_ADAPTER_D3D9EX_KHR,
                                                                  &info, plane, &status));
    if (IsRefusal(status)) return ZEV_NOT_SUPPORTED;
    ZEV_CHECK_OPENCL(status, L"clCreateFromDX9MediaSurfaceKHR() failed");
  }
  if (!IsSystemOpenCL()) return ZEV_OK;
  return AcquireSharedImages(this, SharingApi::Direct3D9, std::span(planes).first(planesCount), pHolder);
}

ZEV_RESULT ZEVDeviceComputeImpl::InteropDX11ToOpenCL(ID3D11Texture2D* pTexture, ZEV_SURFACE_FORMAT format,
                                                     cl_mem_flags flags, PlaneImages& planes,
                                                     ZEVResourceHolderPtr& pHolder) {
  const TimedOperation timed(this, "InteropDX11ToOpenCL");
  D3D11_TEXTURE2D_DESC desc = {};
  pTexture->GetDesc(&desc);
  if (IsSystemOpenCL() && !(desc.MiscFlags & D3D11_RESOURCE_MISC_SHARED)) return ZEV_SURFACE_MUST_BE_SHARED;

  const uint32_t slice = GetArraySlice(pTexture);

  // The lock of ZEVContext::LockOpenCL, taken directly: the context may let go of this device meanwhile.
  std::optional<ZEVLock> lock;
  if (IsSystemOpenCL()) lock.emplace(GetDeviceLock());

  cl_int status = CL_SUCCESS;
  auto image = Own(CL(), CL().clCreateFromD3D11Texture2DKHR(m_clContext.get(), flags, pTexture, slice, &status));
  if (status == CL_INVALID_IMAGE_FORMAT_DESCRIPTOR) return ZEV_NOT_SUPPORTED;
  ZEV_CHECK_OPENCL(status, L"InteropFromDX11ToOpenCLImage() clCreateFromD3D11Texture2DKHR() failed");
  if (IsSystemOpenCL()) {
    const ZEV_RESULT result = AcquireSharedImages(this, SharingApi::Direct3D11, {&image, 1}, pHolder);
    if (result != ZEV_OK) return result;
  }

  const int32_t planesCount = ZEVSurfaceGetPlanesCount(format);
  if (planesCount == 1) {
    planes[0] = std::move(image);
    return ZEV_OK;
  }
  for (int32_t plane = 0; plane < planesCount; ++plane) {
    planes[plane] = Own(CL(), CL().clGetPlaneFromImageQOR(m_clContext.get(), image.get(), plane, &status));
    ZEV_CHECK_OPENCL(status, L"clGetPlaneFromImageQOR() failed");
  }
  return ZEV_OK;
}

}  // namespace zev
