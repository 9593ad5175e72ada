// The machine's own OpenCL, which does the real work behind the emulated driver, and what all entry points share.
// Any thread.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "emulator/ledger.h"
#include "zev/cl_function_table.h"

namespace zev::emulator {

// Every call fails on a machine without OpenCL, and the device is null.
const CLFunctionTable& Runtime();
cl_device_id RuntimeDevice();

// False for opencl.dll. The compute library opens any surface, and without acquiring it.
bool IsComputeLibrary();

// Counts a call. Answers CL_SUCCESS, or the failure that a test has ordered for it.
[[nodiscard]] cl_int EnterCL(std::string_view call, Arguments arguments = {});

// The end of a function that creates an object: `create` fills in the handle and answers the status.
template <typename Handle, typename Create>
Handle Created(cl_int* pStatus, const Create& create) try {
  Handle handle = nullptr;
  const cl_int status = create(handle);
  if (pStatus) *pStatus = status;
  return status == CL_SUCCESS ? handle : nullptr;
} catch (const std::bad_alloc&) {
  if (pStatus) *pStatus = CL_OUT_OF_HOST_MEMORY;
  return nullptr;
}

// The last three arguments of every clGet...Info function.
struct InfoReply {
  size_t capacity;
  void* pValue;
  size_t* pSize;

  cl_int Bytes(const void* pData, size_t size) const {
    if (pValue && capacity < size) return CL_INVALID_VALUE;
    if (pValue && size != 0) std::memcpy(pValue, pData, size);
    if (pSize) *pSize = size;
    return CL_SUCCESS;
  }

  cl_int Text(const std::string& text) const { return Bytes(text.c_str(), text.size() + 1); }

  template <typename T>
  cl_int Value(const T& value) const {
    return Bytes(&value, sizeof(value));
  }
};

}  // namespace zev::emulator
