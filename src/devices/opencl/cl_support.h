// Ownership of OpenCL objects and the check of an OpenCL status, for the compute device's own files.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "base/check.h"
#include "zev/cl_function_table.h"

namespace zev {

// One reference to an OpenCL object. It must go before the library is unloaded.
template <typename Handle>
using CLOwned = std::unique_ptr<std::remove_pointer_t<Handle>, CLEntryPoint<cl_int(CL_API_CALL*)(Handle)>>;

// These take over a reference that the caller holds; the handle may be null.
inline CLOwned<cl_device_id> Own(const CLFunctionTable& cl, cl_device_id id) { return {id, cl.clReleaseDevice}; }
inline CLOwned<cl_context> Own(const CLFunctionTable& cl, cl_context context) { return {context, cl.clReleaseContext}; }
inline CLOwned<cl_command_queue> Own(const CLFunctionTable& cl, cl_command_queue queue) {
  return {queue, cl.clReleaseCommandQueue};
}
inline CLOwned<cl_mem> Own(const CLFunctionTable& cl, cl_mem memory) { return {memory, cl.clReleaseMemObject}; }
inline CLOwned<cl_program> Own(const CLFunctionTable& cl, cl_program program) { return {program, cl.clReleaseProgram}; }
inline CLOwned<cl_kernel> Own(const CLFunctionTable& cl, cl_kernel kernel) { return {kernel, cl.clReleaseKernel}; }
inline CLOwned<cl_event> Own(const CLFunctionTable& cl, cl_event event) { return {event, cl.clReleaseEvent}; }

// The framework's interfaces carry buffers and images as plain pointers.
inline cl_mem AsMemory(void* pHandle) { return static_cast<cl_mem>(pHandle); }

// Reads a value of fixed size with one of the clGet...Info functions.
template <typename Query, typename Handle, typename Value>
cl_int GetInfo(const Query& query, Handle handle, cl_uint name, Value* pValue) {
  return query(handle, name, sizeof(Value), pValue, nullptr);
}

// The same for a text; empty if it cannot be read.
template <typename Query, typename Handle>
std::string GetInfoText(const Query& query, Handle handle, cl_uint name) {
  size_t size = 0;
  if (query(handle, name, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (query(handle, name, size, text.data(), nullptr) != CL_SUCCESS) return {};
  return text.substr(0, text.find('\0'));
}

// A command ends either complete (0) or aborted, with a negative error code as its status.
constexpr bool IsFinalStatus(cl_int executionStatus) { return executionStatus <= CL_COMPLETE; }

}  // namespace zev

// Returns ZEV_OPENCL_FAILED unless the status is CL_SUCCESS.
#define ZEV_CHECK_OPENCL(call, ...)                                         \
  do {                                                                      \
    if (const cl_int checkedStatus = (call); checkedStatus != CL_SUCCESS) { \
      ZEV_REPORT(OpenCL, checkedStatus, L"" #call, __VA_ARGS__);            \
      return ::zev::ZEV_OPENCL_FAILED;                                      \
    }                                                                       \
  } while (false)
