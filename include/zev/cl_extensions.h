// What the driver adds to OpenCL 1.2: its image extensions and private queries, and the types of the optional entry
// points that the Khronos headers in use do not declare. Declarations only.
#pragma once

#include <CL/cl.h>

namespace zev {

// CL_PLATFORM_VENDOR of the one platform that can share memory with the supported GPUs.
inline constexpr char kCLPlatformVendor[] = "Qorvane, Inc.";

// cl_khr_image2d_from_buffer; the core headers name it only from OpenCL 2.0 on.
inline constexpr cl_device_info kCLDeviceImagePitchAlignment = 0x104A;

// A cl_uint by which the compute library says whether it can drive a device.
inline constexpr cl_device_info kCLDeviceSupportQOR = 0x21001;
inline constexpr cl_uint kCLDeviceUnsupportedQOR = 0x21002;

// A cl_uint that the compute library keeps for each image; surfaces pass it on as their planes' extra value.
inline constexpr cl_image_info kCLImageExtraQOR = 0x22001;

// Each of these three makes a view: an object over the memory of `image` that keeps `image` alive.
using clGetPlaneFromImageQOR_fn = cl_mem(CL_API_CALL*)(cl_context context, cl_mem image, cl_uint plane,
                                                       cl_int* pStatus);
using clConvertImageQOR_fn = cl_mem(CL_API_CALL*)(cl_context context, cl_mem image, const cl_image_format* pFormat,
                                                  cl_int* pStatus);
using clCreateBufferFromImageQOR_fn = cl_mem(CL_API_CALL*)(cl_context context, cl_mem image, cl_int* pStatus);

// Bound for other modules but never called here: a user casts the address to the type that the driver documents.
using CLOpaque_fn = void(CL_API_CALL*)();

using clSetPrintfCallback_fn = cl_int(CL_API_CALL*)(cl_context context,
                                                    void(CL_CALLBACK* pNotify)(cl_context, cl_uint, char*, void*),
                                                    void* pUserData);

// cl_khr_gl_sharing
using clCreateFromGLTexture_fn = cl_mem(CL_API_CALL*)(cl_context context, cl_mem_flags flags, cl_uint target,
                                                      cl_int mipLevel, cl_uint texture, cl_int* pStatus);
using clEnqueueGLObjects_fn = cl_int(CL_API_CALL*)(cl_command_queue queue, cl_uint count, const cl_mem* pObjects,
                                                   cl_uint waitCount, const cl_event* pWaitList, cl_event* pEvent);
using clGetGLContextInfoKHR_fn = cl_int(CL_API_CALL*)(const cl_context_properties* pProperties, cl_uint name,
                                                      size_t size, void* pValue, size_t* pSize);

}  // namespace zev
