// The compute device's surfaces, one image for each plane, and views of images. A surface record is filled whole or
// not at all.
#include <limits>
#include <utility>

#include "base/math.h"
#include "devices/opencl/device_compute_impl.h"
#include "devices/opencl/image_format.h"

namespace zev {
namespace {

// `record` with the format and the plane sizes of such a surface.
ZEVSurfaceData WithLayout(ZEVSurfaceData record, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) {
  // `record` is a copy, so the caller's own stays as it was while the sizes are worked out, and
  // fields not set here carry over from it.
  record.format = format;
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    record.pPlanesWidth[plane] = ZEVSurfaceGetPlaneWidth(format, width, plane);
    record.pPlanesHeight[plane] = ZEVSurfaceGetPlaneHeight(format, height, plane);
  }
  return record;
}

// The library's answers 0 and 1 become 1 and 2, which leaves 0 for no answer.
int32_t GetPlaneExtra(const CLFunctionTable& cl, cl_mem image) {
  // The start value is above 1 and stands if the query writes nothing, so the status need not be
  // looked at. An answer of 0 gives 1, an answer of 1 gives 2, and 0x80000000 or anything else
  // above 1 gives 0.
  cl_uint answer = 0x80000000;
  GetInfo(cl.clGetImageInfo, image, kCLImageExtraQOR, &answer);
  return answer <= 1 ? static_cast<int32_t>(answer) + 1 : 0;
}

}  // namespace

// The local `images` owns the planes until FillRecord takes them. If plane 1 cannot be made, the
// return releases plane 0, and the caller's record has not been touched.
ZEV_RESULT ZEVDeviceComputeImpl::CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                               ZEVSurfaceData* pSurfaceData) {
  const TimedOperation timed(this, "CreateSurface");
  ZEV_CHECK_POINTER(pSurfaceData);
  const ZEVSurfaceData layout = WithLayout(*pSurfaceData, format, width, height);
  PlaneImages images;
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    cl_image_desc desc = {};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = static_cast<uint32_t>(layout.pPlanesWidth[plane]);
    desc.image_height = static_cast<uint32_t>(layout.pPlanesHeight[plane]);
    images[plane] = CreatePlane(GetCLImageFormat(format, plane), desc, ZEVSurfaceGetPlanePixelSize(format, plane));
    ZEV_CHECK(images[plane], ZEV_FAIL, L"CreateSurface() failed. CL iamge was not created.");
  }
  // An alignment of 1 leaves each pitch as the driver reports it.
  return FillRecord(layout, images, 1, pSurfaceData);
}

// Where it can, the image lies over a buffer of its own, so that kernels can reach the plane as either.
CLOwned<cl_mem> ZEVDeviceComputeImpl::CreatePlane(const cl_image_format& format, cl_image_desc desc, size_t pixelSize) {
  const TimedOperation timed(this, "CreatePlane");
  cl_int status = CL_SUCCESS;
  CLOwned<cl_mem> buffer;
  if (IsSystemOpenCL() && m_image2DFromBuffer) {
    // m_pitchAlignment counts pixels, so it is multiplied by the pixel size to round up bytes.
    // With 1000 pixels of 2 bytes and an alignment of 64, the row's 2000 bytes go up to a multiple
    // of 128, which is 2048. The 64-bit product keeps a large width from wrapping before the limit
    // below is tested.
    const uint64_t pitch = AlignUp<uint64_t>(uint64_t{desc.image_width} * pixelSize, m_pitchAlignment * pixelSize);
    const std::optional<size_t> size = CheckedMultiply<size_t>(pitch, desc.image_height);
    // FillRecord stores the pitch as int32_t, so a larger one is refused here, as is a total size
    // that does not fit size_t. Neither reaches the driver.
    if (!size || pitch > std::numeric_limits<int32_t>::max()) {
      status = CL_INVALID_BUFFER_SIZE;
    } else {
      buffer = Own(CL(), CL().clCreateBuffer(m_clContext.get(), CL_MEM_READ_WRITE, *size, nullptr, &status));
    }
    // When no buffer was wanted the status is still CL_SUCCESS. `desc` then carries neither pitch
    // nor buffer, and the driver lays out the image itself.
    ZEV_CHECK(status == CL_SUCCESS, nullptr, L"CreatePlane() failed on clCreateBuffer: err=%d", status);
    desc.image_row_pitch = static_cast<size_t>(pitch);
    desc.buffer = buffer.get();
  }
  auto image = Own(CL(), CL().clCreateImage(m_clContext.get(), CL_MEM_READ_WRITE, &format, &desc, nullptr, &status));
  ZEV_CHECK(status == CL_SUCCESS, nullptr, L"CreatePlane() failed on clCreateImage: err=%d", status);
  return image;  // which keeps the buffer alive
}

// `pData` is read as an array of cl_mem with one entry for each plane. The surface takes a
// reference of its own to each image, so the caller still has to release the ones it had.
ZEV_RESULT ZEVDeviceComputeImpl::AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t,
                                                    void* pData, ZEVSurfaceData* pSurfaceData) {
  const TimedOperation timed(this, "AttachInnerSurface");
  ZEV_CHECK_POINTER(pData);
  ZEV_CHECK_POINTER(pSurfaceData);
  const ZEVSurfaceData layout = WithLayout(*pSurfaceData, format, width, height);
  PlaneImages images;
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    cl_mem image = static_cast<cl_mem*>(pData)[plane];
    // Checked before the retain, so a refused image has no reference to give back. Planes accepted
    // earlier are released as `images` goes out of scope.
    if (const ZEV_RESULT result = CheckPlane(image, layout, plane); result != ZEV_OK) return result;
    ZEV_CHECK_OPENCL(CL().clRetainMemObject(image), L"AttachInnerSurface() failed on clRetainMemObject");
    images[plane] = Own(CL(), image);
  }
  return FillRecord(layout, images, 1, pSurfaceData);
}

// Holds a foreign image against the plane that the surface needs: the same context, at least the
// size, exactly the format. For an expected 1920 by 1080, an image of 2048 by 1088 passes and one
// of 1920 by 1072 does not.
ZEV_RESULT ZEVDeviceComputeImpl::CheckPlane(cl_mem image, const ZEVSurfaceData& expected, int32_t plane) {
  ZEV_CHECK(image != nullptr, ZEV_INVALID_POINTER, L"AttachInnerSurface() failed. Plane %d.", plane);

  cl_context context = nullptr;
  cl_int status = GetInfo(CL().clGetMemObjectInfo, image, CL_MEM_CONTEXT, &context);
  ZEV_CHECK_OPENCL(status, L"AttachInnerSurface() failed on clGetMemObjectInfo: err=%d", status);
  // OpenCL commands accept only memory objects of their queue's context, so a foreign image would
  // fail later, at its first use.
  ZEV_CHECK(context == m_clContext.get(), ZEV_OPENCL_FAILED, L"AttachInnerSurface() failed: invalid plane context");

  size_t width = 0;
  size_t height = 0;
  cl_image_format format = {};
  // Each query runs only if the one before it succeeded, so the single check below reports the
  // first failure.
  status = GetInfo(CL().clGetImageInfo, image, CL_IMAGE_WIDTH, &width);
  if (status == CL_SUCCESS) status = GetInfo(CL().clGetImageInfo, image, CL_IMAGE_HEIGHT, &height);
  if (status == CL_SUCCESS) status = GetInfo(CL().clGetImageInfo, image, CL_IMAGE_FORMAT, &format);
  ZEV_CHECK_OPENCL(status, L"AttachInnerSurface() failed on clGetImageInfo: err=%d", status);

  const int32_t minWidth = expected.pPlanesWidth[plane];
  const int32_t minHeight = expected.pPlanesHeight[plane];
  ZEV_CHECK(width >= static_cast<size_t>(minWidth) && height >= static_cast<size_t>(minHeight), ZEV_OPENCL_FAILED,
            L"AttachInnerSurface() failed: invalid plane %d image size. expected width >= %d, height >= %d, detected "
            L"width = %d, height = %d",
            plane, minWidth, minHeight, static_cast<int32_t>(width), static_cast<int32_t>(height));

  // The names bind by position: cl_image_format declares the channel order first, then the data
  // type.
  const auto [order, type] = GetCLImageFormat(expected.format, plane);
  ZEV_CHECK(format.image_channel_data_type == type && format.image_channel_order == order, ZEV_OPENCL_FAILED,
            L"AttachInnerSurface() failed: invalid plane %d image format. expected image_channel_data_type = %u, "
            L"image_channel_order = %u",
            plane, type, order);
  return ZEV_OK;
}

// Completes `layout` (the format and the plane sizes) from the images, whose references pass to the record.
ZEV_RESULT ZEVDeviceComputeImpl::FillRecord(ZEVSurfaceData layout, PlaneImages& images, size_t pitchAlignment,
                                            ZEVSurfaceData* pRecord) {
  const int32_t planesCount = ZEVSurfaceGetPlanesCount(layout.format);
  // Whatever can fail happens in this loop, while `images` still owns the references. An early
  // return thus releases them and leaves `*pRecord` alone.
  for (int32_t plane = 0; plane < planesCount; ++plane) {
    size_t pitch = 0;
    const cl_int status = GetInfo(CL().clGetImageInfo, images[plane].get(), CL_IMAGE_ROW_PITCH, &pitch);
    ZEV_CHECK_OPENCL(status, L"CreateSurface() failed on clGetImageInfo: err=%d", status);
    layout.pitch[plane] = static_cast<int32_t>(AlignUp(pitch, pitchAlignment));
    layout.extra[plane] = GetPlaneExtra(CL(), images[plane].get());
  }
  // From here on the handles are bare and belong to the record, so no step that can fail may
  // follow.
  for (int32_t plane = 0; plane < planesCount; ++plane) layout.native[plane] = images[plane].release();
  layout.pDevice = this;
  *pRecord = std::move(layout);
  return ZEV_OK;
}

// Created and attached surfaces are released alike, since in both cases the surface holds one
// reference to each plane's image.
ZEV_RESULT ZEVDeviceComputeImpl::ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) {
  const ZEVDeviceComputePtr pSelf(this);  // the record may hold the last reference
  // It was given `this`, so it must end before pSelf does. Locals are destroyed in reverse order,
  // which sees to that.
  const TimedOperation timed(this, "ReleaseSurface");
  ZEV_CHECK_POINTER(pSurfaceData);
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(pSurfaceData->format); ++plane) {
    // The origin does not change in the loop, so a value out of range is refused at plane 0,
    // before anything is released.
    if (origin < ZEV_SURFACE_ORIGIN_ALLOCATED || origin > ZEV_SURFACE_ORIGIN_INTEROPED) return ZEV_INVALID_ARG;
    CL().clReleaseMemObject(AsMemory(pSurfaceData->native[plane]));
  }
  pSurfaceData->Reset();
  return ZEV_OK;
}

// Enqueues the fill and returns without waiting for it. `profile` is made before the call, to note
// the host's start time, and picks up the event when it goes out of scope.
ZEV_RESULT ZEVDeviceComputeImpl::FillImage(void* pImage, const size_t* origin, const size_t* region,
                                           const void* pColor) {
  ProfileScope profile = Profile("cl.FillImage");
  ZEV_CHECK_OPENCL(CL().clEnqueueFillImage(m_clCommandQueue.get(), AsMemory(pImage), pColor, origin, region, 0, nullptr,
                                           profile.EventSlot()),
                   L"FillImage() clEnqueueFillImage() failed");
  return ZEV_OK;
}

// On success the caller owns one reference to the new image and gives it back through
// ReleaseConvertedImage. On failure `*ppConverted` is not written.
ZEV_RESULT ZEVDeviceComputeImpl::ConvertImage(void* pImage, void** ppConverted, ZEV_CHANNEL_ORDER order,
                                              ZEV_CHANNEL_TYPE type) {
  ZEV_CHECK_POINTER(ppConverted);
  const std::optional<cl_image_format> format = MakeCLImageFormat(order, type);
  ZEV_CHECK(format, ZEV_INVALID_ARG, L"ConvertImage() - unknown channel order %d or type %d", order, type);
  cl_int status = CL_SUCCESS;
  cl_mem converted = CL().clConvertImageQOR(m_clContext.get(), AsMemory(pImage), &*format, &status);
  ZEV_CHECK_OPENCL(status, L"ConvertImage() - clConvertImageQOR() failed");
  *ppConverted = converted;
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::ReleaseConvertedImage(void* pImage) {
  ZEV_CHECK_OPENCL(CL().clReleaseMemObject(AsMemory(pImage)), L"ReleaseConvertedImage() - clReleaseMemObject() failed");
  return ZEV_OK;
}

// Whichever way the buffer is found, the caller ends up with one reference of its own, to be
// dropped with ReleaseConvertedBuffer. An image that CreatePlane laid over a buffer takes the
// first way and shares its memory with the result.
ZEV_RESULT ZEVDeviceComputeImpl::ConvertImageToBuffer(void* pImage, void** ppBuffer) {
  ZEV_CHECK_POINTER(ppBuffer);
  cl_mem buffer = nullptr;
  ZEV_CHECK_OPENCL(GetInfo(CL().clGetImageInfo, AsMemory(pImage), CL_IMAGE_BUFFER, &buffer),
                   L"ConvertImageToBuffer() clGetImageInfo() failed");
  if (buffer) {
    // The query only names the image's buffer. Without this retain, ReleaseConvertedBuffer would
    // take away a reference that belongs to somebody else.
    ZEV_CHECK_OPENCL(CL().clRetainMemObject(buffer), L"ConvertImageToBuffer() clRetainMemObject() failed");
  } else {
    cl_int status = CL_SUCCESS;
    buffer = CL().clCreateBufferFromImageQOR(m_clContext.get(), AsMemory(pImage), &status);
    ZEV_CHECK_OPENCL(status, L"ConvertImageToBuffer() clCreateBufferFromImageQOR() failed");
  }
  *ppBuffer = buffer;
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::ReleaseConvertedBuffer(void* pBuffer) {
  ZEV_CHECK_OPENCL(CL().clReleaseMemObject(AsMemory(pBuffer)), L"ReleaseConvertedBuffer() clReleaseMemObject() failed");
  return ZEV_OK;
}

}  // namespace zev
