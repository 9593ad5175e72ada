// Programs and kernels, which the run-time really compiles and runs. Binaries pass both ways unchanged.
#include <utility>

#include "emulator/opencl/formats.h"
#include "emulator/opencl/objects.h"

namespace zev::emulator {
namespace {

// The strong pointer keeps the context alive after the application's last clReleaseContext, so
// that the calls below can still check devices against it.
struct CLProgram : CLObjectOf<cl_program, &CLFunctionTable::clReleaseProgram> {
  CLProgram(cl_program handle, std::shared_ptr<CLContext> owner)
      : CLObjectOf(handle, "cl_program"), context(std::move(owner)) {}

  const std::shared_ptr<CLContext> context;
};

// Holds its program, which holds the context; clGetKernelWorkGroupInfo follows that chain, and it
// stays whole even when the application has released both.
struct CLKernel : CLObjectOf<cl_kernel, &CLFunctionTable::clReleaseKernel> {
  CLKernel(cl_kernel handle, std::shared_ptr<CLProgram> owner)
      : CLObjectOf(handle, "cl_kernel"), program(std::move(owner)) {}

  const std::shared_ptr<CLProgram> program;
};

// `create` makes the run-time's program in the context and answers the status.
template <typename Create>
cl_program CreatedProgram(std::string_view call, cl_context contextHandle, cl_int* pStatus, const Create& create) {
  return Created<cl_program>(pStatus, [&](cl_program& handle) -> cl_int {
    ZEV_RETURN_IF_FAILED(EnterCL(call));
    const auto context = Find<CLContext>(call, contextHandle);
    if (!context) return CL_INVALID_CONTEXT;
    // `create` also gets the context object, for checks that need its devices. When it fails,
    // nothing is published and the handle never enters the table.
    ZEV_RETURN_IF_FAILED(create(handle, *context));
    Publish(std::make_shared<CLProgram>(handle, context));
    return CL_SUCCESS;
  });
}

}  // namespace

extern "C" {

cl_program CL_API_CALL clCreateProgramWithSource(cl_context context, cl_uint count, const char** pTexts,
                                                 const size_t* pLengths, cl_int* pStatus) {
  // The context object stays unnamed here, because `context` in the body must remain the raw
  // handle that the run-time expects.
  return CreatedProgram(__func__, context, pStatus, [&](cl_program& handle, const CLContext&) {
    std::string source(TwoChannelPrelude());
    for (cl_uint i = 0; i < count; ++i) {
      // A missing length array, or a length of 0, means that the text ends at its null character;
      // a text with a length needs no terminator. The texts "ab" and "cd" with lengths 1 and 0 add
      // "acd".
      source.append(pTexts[i], pLengths && pLengths[i] != 0 ? pLengths[i] : std::strlen(pTexts[i]));
    }
    const char* pSource = source.c_str();
    cl_int status = CL_SUCCESS;
    // All texts are joined by now, so one string goes in without a length; `source` owns it and
    // outlives the call.
    handle = Runtime().clCreateProgramWithSource(context, 1, &pSource, nullptr, &status);
    return status;
  });
}

cl_program CL_API_CALL clCreateProgramWithBinary(cl_context contextHandle, cl_uint deviceCount,
                                                 const cl_device_id* pDevices, const size_t* pSizes,
                                                 const unsigned char** pBinaries, cl_int* pBinaryStatus,
                                                 cl_int* pStatus) {
  return CreatedProgram(__func__, contextHandle, pStatus, [&](cl_program& handle, const CLContext& context) -> cl_int {
    // With exactly one device, the size, binary and status arrays have one entry each and can go
    // to the run-time as they are. It also keeps a null array from reaching the span below.
    if (deviceCount != 1 || !pDevices) StopAtUnimplemented("a program binary for other than one device");
    ZEV_RETURN_IF_FAILED(context.CheckDevices({pDevices, deviceCount}));
    cl_device_id device = RuntimeDevice();
    cl_int status = CL_SUCCESS;
    handle = Runtime().clCreateProgramWithBinary(contextHandle, 1, &device, pSizes, pBinaries, pBinaryStatus, &status);
    return status;
  });
}

cl_int CL_API_CALL clBuildProgram(cl_program handle, cl_uint deviceCount, const cl_device_id* pDevices,
                                  const char* options, void(CL_CALLBACK*)(cl_program, void*), void*) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  const auto program = Find<CLProgram>(__func__, handle);
  if (!program) return CL_INVALID_PROGRAM;
  // Count and array must come together or not at all. No count and no array stands for all
  // devices, and the empty span then passes CheckDevices, which finds nothing to object to.
  if ((deviceCount == 0) != (pDevices == nullptr)) return CL_INVALID_VALUE;
  ZEV_RETURN_IF_FAILED(program->context->CheckDevices({pDevices, deviceCount}));
  // Asks for all devices of the run-time's program, of which there is one, whichever ids the
  // application named. With no callback passed, the run-time returns only when the build is over.
  return Runtime().clBuildProgram(handle, 0, nullptr, options, nullptr, nullptr);
}

cl_int CL_API_CALL clGetProgramBuildInfo(cl_program handle, cl_device_id device, cl_program_build_info name,
                                         size_t capacity, void* pValue, size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  const auto program = Find<CLProgram>(__func__, handle);
  if (!program) return CL_INVALID_PROGRAM;
  ZEV_RETURN_IF_FAILED(program->context->CheckDevices({&device, 1}));
  return Runtime().clGetProgramBuildInfo(handle, RuntimeDevice(), name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clGetProgramInfo(cl_program program, cl_program_info name, size_t capacity, void* pValue,
                                    size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  // Keeps a dead handle, or one of another type, away from the run-time.
  if (!Find<CLProgram>(__func__, program)) return CL_INVALID_PROGRAM;
  return Runtime().clGetProgramInfo(program, name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clReleaseProgram(cl_program program) { return ReleaseObject(__func__, program, CL_INVALID_PROGRAM); }

cl_kernel CL_API_CALL clCreateKernel(cl_program programHandle, const char* name, cl_int* pStatus) {
  return Created<cl_kernel>(pStatus, [&](cl_kernel& handle) -> cl_int {
    constexpr char kCall[] = "clCreateKernel";
    ZEV_RETURN_IF_FAILED(EnterCL(kCall));
    const auto program = Find<CLProgram>(kCall, programHandle);
    if (!program) return CL_INVALID_PROGRAM;
    cl_int status = CL_SUCCESS;
    handle = Runtime().clCreateKernel(programHandle, name, &status);
    // The kernel takes a strong pointer to the program, so clReleaseProgram right after this call
    // does not destroy the program.
    if (status == CL_SUCCESS) Publish(std::make_shared<CLKernel>(handle, program));
    return status;
  });
}

cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* pValue) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  if (!Find<CLKernel>(__func__, kernel)) return CL_INVALID_KERNEL;
  // The size is the only hint that the argument is a memory object; in a 64-bit process a cl_ulong
  // has the same 8 bytes. Hence PeekObject, which stays silent on an unknown value where
  // FindObject would report misuse. A null value, as for local memory, is not read.
  if (pValue && size == sizeof(cl_mem)) {
    const auto memory = std::dynamic_pointer_cast<CLMemory>(PeekObject(*static_cast<const cl_mem*>(pValue)));
    if (memory) CheckAcquired(__func__, *memory);
  }
  return Runtime().clSetKernelArg(kernel, index, size, pValue);
}

cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel handle, cl_device_id device, cl_kernel_work_group_info name,
                                            size_t capacity, void* pValue, size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  const auto kernel = Find<CLKernel>(__func__, handle);
  if (!kernel) return CL_INVALID_KERNEL;
  const auto& devices = kernel->program->context->devices;
  // Without a device the choice must be unambiguous. This counts the application's distinct ids,
  // not the run-time's one device: a context over A and B refuses null, one made from A and A
  // accepts it.
  if (!device && devices.size() != 1) return CL_INVALID_DEVICE;
  if (device) ZEV_RETURN_IF_FAILED(kernel->program->context->CheckDevices({&device, 1}));
  return Runtime().clGetKernelWorkGroupInfo(handle, RuntimeDevice(), name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions,
                                          const size_t* offset, const size_t* globalSize, const size_t* localSize,
                                          cl_uint waitCount, const cl_event* pWaitList, cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  if (!Find<CLQueue>(__func__, queue)) return CL_INVALID_COMMAND_QUEUE;
  if (!Find<CLKernel>(__func__, kernel)) return CL_INVALID_KERNEL;
  // The run-time's call is an argument, so it has finished and filled in *pEvent before Enqueued
  // reads it; after a failure Enqueued does not read it at all. The command is not blocking, so
  // its event counts as queued until the next flush.
  return Enqueued(queue,
                  Runtime().clEnqueueNDRangeKernel(queue, kernel, dimensions, offset, globalSize, localSize, waitCount,
                                                   pWaitList, pEvent),
                  pEvent);
}

cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel) { return ReleaseObject(__func__, kernel, CL_INVALID_KERNEL); }

}  // extern "C"
}  // namespace zev::emulator
