// The process-wide registry of compute programs and their kernels. Any thread; one lock covers every operation, the
// builds too. Nothing is ever unregistered.
#pragma once

#include <cstdint>

#include "zev/device_compute.h"

namespace zev {

class ZEVProgramsCompute {
 public:
  static ZEVProgramsCompute& Get();

  virtual ~ZEVProgramsCompute() = default;

  // Registering the same function of the same program with the same options (which may be null) answers the same id
  // and replaces the display name. A source file is read again at every GetProgram.
  virtual ZEV_RESULT ZEV_CALL RegisterKernelSourceFile(uint64_t* pKernelID, const wchar_t* displayName,
                                                       const char* functionName, const wchar_t* filepath,
                                                       const char* options) = 0;
  virtual ZEV_RESULT ZEV_CALL RegisterKernelSource(uint64_t* pKernelID, const wchar_t* displayName,
                                                   const char* functionName, uint32_t size, const void* data,
                                                   const char* options) = 0;
  virtual ZEV_RESULT ZEV_CALL RegisterKernelBinary(uint64_t* pKernelID, const wchar_t* displayName,
                                                   const char* functionName, uint32_t size, const void* data,
                                                   const char* options) = 0;

  // Changes when the kernel's source file does.
  virtual ZEV_RESULT ZEV_CALL GetBuildID(uint64_t kernelID, uint64_t* pBuildID, void* pReserved) = 0;

  // Takes the cl_program that the caller holds (or null) with its build id. If that is still current both stay as
  // they are; otherwise they are overwritten, and the caller owns the new program as well as the old one.
  virtual ZEV_RESULT ZEV_CALL GetProgram(uint64_t kernelID, void** ppProgram, uint64_t* pBuildID,
                                         ZEVDeviceCompute* pDevice) = 0;

  // Null for an unknown id; otherwise valid until the module is unloaded.
  virtual const char* ZEV_CALL GetKernelFunctionName(uint64_t kernelID) = 0;
  virtual const wchar_t* ZEV_CALL GetKernelName(uint64_t kernelID) = 0;
};

}  // namespace zev
