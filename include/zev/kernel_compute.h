// One kernel function, built for one compute device. A kernel is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/interface.h"

// As in cl.h, which users of the interface need not include.
using cl_kernel = struct _cl_kernel*;

namespace zev {

class ZEVKernelCompute : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0x94815701, 0x6C84, 0x4BA6, {0xA9, 0xFE, 0xE9, 0xAD, 0x40, 0xF8, 0x08, 0x08}};

  virtual cl_kernel ZEV_CALL GetNativeKernel() = 0;
  virtual const wchar_t* ZEV_CALL GetKernelName() = 0;

  // Images and buffers are cl_mem handles. The reserved operations answer ZEV_NOT_SUPPORTED.
  virtual ZEV_RESULT ZEV_CALL SetArgReserved2(uint32_t index, uint32_t value) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgImage(uint32_t index, void* pImage) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgReserved4(uint32_t index, uint32_t value) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgReserved5(uint32_t index, uint32_t value) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgBuffer(uint32_t index, void* pBuffer) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgInt32(uint32_t index, int32_t value) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgInt64(uint32_t index, int64_t value) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgFloat(uint32_t index, float value) = 0;
  virtual ZEV_RESULT ZEV_CALL SetArgBytes(uint32_t index, size_t size, const void* pData) = 0;

  // The size that the source demands with reqd_work_group_size, or zeros.
  virtual ZEV_RESULT ZEV_CALL GetCompileWorkgroupSize(size_t workgroupSize[3]) = 0;

  // Neither flushes nor waits. A local size that starts with 0 leaves the choice to the driver.
  virtual ZEV_RESULT ZEV_CALL Enqueue(uint32_t dimension, const size_t* globalOffset, const size_t* globalWorkSize,
                                      const size_t* localWorkSize) = 0;
};
using ZEVKernelComputePtr = ZEVInterfacePtr_T<ZEVKernelCompute>;

}  // namespace zev
