// The entry points of a compute device's OpenCL library, bound at run time. The table is only read once the device is
// initialised, from any thread; it lives as long as its device.
#pragma once

#include <CL/cl.h>
#include <CL/cl_d3d11.h>
#include <CL/cl_dx9_media_sharing.h>

#include <cstddef>
#include <type_traits>

#include "zev/cl_extensions.h"

// The lists below fix the table's order, which other modules rely on.
// clang-format off

// X(name): the functions of cl.h.
#define ZEV_CL_CORE_FUNCTIONS(X) \
  X(clGetPlatformIDs) \
  X(clGetPlatformInfo) \
  X(clGetDeviceIDs) \
  X(clGetDeviceInfo) \
  X(clCreateSubDevices) \
  X(clRetainDevice) \
  X(clReleaseDevice) \
  X(clCreateContext) \
  X(clCreateContextFromType) \
  X(clRetainContext) \
  X(clReleaseContext) \
  X(clGetContextInfo) \
  X(clCreateCommandQueue) \
  X(clRetainCommandQueue) \
  X(clReleaseCommandQueue) \
  X(clGetCommandQueueInfo) \
  X(clCreateBuffer) \
  X(clCreateSubBuffer) \
  X(clCreateImage) \
  X(clRetainMemObject) \
  X(clReleaseMemObject) \
  X(clGetSupportedImageFormats) \
  X(clGetMemObjectInfo) \
  X(clGetImageInfo) \
  X(clSetMemObjectDestructorCallback) \
  X(clCreateSampler) \
  X(clRetainSampler) \
  X(clReleaseSampler) \
  X(clGetSamplerInfo) \
  X(clCreateProgramWithSource) \
  X(clCreateProgramWithBinary) \
  X(clCreateProgramWithBuiltInKernels) \
  X(clRetainProgram) \
  X(clReleaseProgram) \
  X(clBuildProgram) \
  X(clCompileProgram) \
  X(clLinkProgram) \
  X(clUnloadPlatformCompiler) \
  X(clGetProgramInfo) \
  X(clGetProgramBuildInfo) \
  X(clCreateKernel) \
  X(clCreateKernelsInProgram) \
  X(clRetainKernel) \
  X(clReleaseKernel) \
  X(clSetKernelArg) \
  X(clGetKernelInfo) \
  X(clGetKernelArgInfo) \
  X(clGetKernelWorkGroupInfo) \
  X(clWaitForEvents) \
  X(clGetEventInfo) \
  X(clCreateUserEvent) \
  X(clRetainEvent) \
  X(clReleaseEvent) \
  X(clSetUserEventStatus) \
  X(clSetEventCallback) \
  X(clGetEventProfilingInfo) \
  X(clFlush) \
  X(clFinish) \
  X(clEnqueueReadBuffer) \
  X(clEnqueueReadBufferRect) \
  X(clEnqueueWriteBuffer) \
  X(clEnqueueWriteBufferRect) \
  X(clEnqueueFillBuffer) \
  X(clEnqueueCopyBuffer) \
  X(clEnqueueCopyBufferRect) \
  X(clEnqueueReadImage) \
  X(clEnqueueWriteImage) \
  X(clEnqueueFillImage) \
  X(clEnqueueCopyImage) \
  X(clEnqueueCopyImageToBuffer) \
  X(clEnqueueCopyBufferToImage) \
  X(clEnqueueMapBuffer) \
  X(clEnqueueMapImage) \
  X(clEnqueueUnmapMemObject) \
  X(clEnqueueMigrateMemObjects) \
  X(clEnqueueNDRangeKernel) \
  X(clEnqueueTask) \
  X(clEnqueueNativeKernel) \
  X(clEnqueueMarkerWithWaitList) \
  X(clEnqueueBarrierWithWaitList)

// X(name, type), here and below: the remaining exports of the library.
#define ZEV_CL_OTHER_EXPORTS(X) \
  X(clSetPrintfCallback, clSetPrintfCallback_fn) \
  X(clCreateFromGLTexture, clCreateFromGLTexture_fn) \
  X(clEnqueueAcquireGLObjects, clEnqueueGLObjects_fn) \
  X(clEnqueueReleaseGLObjects, clEnqueueGLObjects_fn) \
  X(clGetExtensionFunctionAddressForPlatform, decltype(&::clGetExtensionFunctionAddressForPlatform))

#define ZEV_CL_D3D11_SHARING_FUNCTIONS(X) \
  X(clGetDeviceIDsFromD3D11KHR, clGetDeviceIDsFromD3D11KHR_fn) \
  X(clCreateFromD3D11BufferKHR, clCreateFromD3D11BufferKHR_fn) \
  X(clCreateFromD3D11Texture2DKHR, clCreateFromD3D11Texture2DKHR_fn) \
  X(clCreateFromD3D11Texture3DKHR, clCreateFromD3D11Texture3DKHR_fn) \
  X(clEnqueueAcquireD3D11ObjectsKHR, clEnqueueAcquireD3D11ObjectsKHR_fn) \
  X(clEnqueueReleaseD3D11ObjectsKHR, clEnqueueReleaseD3D11ObjectsKHR_fn)

#define ZEV_CL_DX9_SHARING_FUNCTIONS(X) \
  X(clGetDeviceIDsFromDX9MediaAdapterKHR, clGetDeviceIDsFromDX9MediaAdapterKHR_fn) \
  X(clCreateFromDX9MediaSurfaceKHR, clCreateFromDX9MediaSurfaceKHR_fn) \
  X(clEnqueueAcquireDX9MediaSurfacesKHR, clEnqueueAcquireDX9MediaSurfacesKHR_fn) \
  X(clEnqueueReleaseDX9MediaSurfacesKHR, clEnqueueReleaseDX9MediaSurfacesKHR_fn)

#define ZEV_CL_GL_SHARING_FUNCTIONS(X) \
  X(clGetGLContextInfoKHR, clGetGLContextInfoKHR_fn)

#define ZEV_CL_IMAGE_FUNCTIONS(X) \
  X(clGetPlaneFromImageQOR, clGetPlaneFromImageQOR_fn) \
  X(clConvertImageQOR, clConvertImageQOR_fn) \
  X(clCreateBufferFromImageQOR, clCreateBufferFromImageQOR_fn) \
  X(clSetImageFormatQOR, CLOpaque_fn) \
  X(clCreateImageTiledQOR, CLOpaque_fn)

#define ZEV_CL_THREAD_TRACE_FUNCTIONS(X) \
  X(clCreateThreadTraceQOR, CLOpaque_fn) \
  X(clRetainThreadTraceQOR, CLOpaque_fn) \
  X(clReleaseThreadTraceQOR, CLOpaque_fn) \
  X(clSetThreadTraceParamQOR, CLOpaque_fn) \
  X(clGetThreadTraceInfoQOR, CLOpaque_fn) \
  X(clSetThreadTraceBuffersQOR, CLOpaque_fn) \
  X(clEnqueueThreadTraceCommandQOR, CLOpaque_fn)

// clang-format on

namespace zev {

template <typename Function>
struct CLEntryPoint;

// A function pointer that is safe to call while null: the call then fails with CL_INVALID_OPERATION, reported the way
// the function reports its own failures.
template <typename Result, typename... Args>
struct CLEntryPoint<Result(CL_API_CALL*)(Args...)> {
  Result(CL_API_CALL* address)(Args...) = nullptr;

  explicit operator bool() const { return address != nullptr; }

  Result operator()(Args... args) const {
    if (address) return address(args...);
    if constexpr (std::is_same_v<Result, cl_int>) {
      return CL_INVALID_OPERATION;
    } else {
      (ReportMissing(args), ...);
      return Result();
    }
  }

 private:
  template <typename Arg>
  static void ReportMissing([[maybe_unused]] Arg arg) {
    if constexpr (std::is_same_v<Arg, cl_int*>) {
      if (arg) *arg = CL_INVALID_OPERATION;
    }
  }
};

// An entry is null where the library or the platform does not offer the function.
struct CLFunctionTable {
#define ZEV_CL_ENTRY(name, type) CLEntryPoint<type> name;
#define ZEV_CL_CORE_ENTRY(name) ZEV_CL_ENTRY(name, decltype(&::name))
  ZEV_CL_CORE_FUNCTIONS(ZEV_CL_CORE_ENTRY)
  ZEV_CL_OTHER_EXPORTS(ZEV_CL_ENTRY)
  ZEV_CL_D3D11_SHARING_FUNCTIONS(ZEV_CL_ENTRY)
  ZEV_CL_DX9_SHARING_FUNCTIONS(ZEV_CL_ENTRY)
  ZEV_CL_GL_SHARING_FUNCTIONS(ZEV_CL_ENTRY)
  ZEV_CL_IMAGE_FUNCTIONS(ZEV_CL_ENTRY)
  ZEV_CL_THREAD_TRACE_FUNCTIONS(ZEV_CL_ENTRY)
#undef ZEV_CL_CORE_ENTRY
#undef ZEV_CL_ENTRY
};

static_assert(offsetof(CLFunctionTable, clSetPrintfCallback) == 80 * sizeof(void*));
static_assert(offsetof(CLFunctionTable, clGetDeviceIDsFromD3D11KHR) == 85 * sizeof(void*));
static_assert(offsetof(CLFunctionTable, clGetPlaneFromImageQOR) == 96 * sizeof(void*));
static_assert(sizeof(CLFunctionTable) == 108 * sizeof(void*));

}  // namespace zev
