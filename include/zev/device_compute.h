// The device for OpenCL memory: its buffers are cl_mem buffers and its surfaces one cl_mem image for each plane. All
// work goes to one in-order queue, from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/device.h"
#include "zev/kernel_compute.h"

// As in cl.h, which users of the interface need not include.
using cl_command_queue = struct _cl_command_queue*;
using cl_context = struct _cl_context*;
using cl_device_id = struct _cl_device_id*;

namespace zev {

struct CLFunctionTable;
class ZEVCacheStream;

enum ZEV_CHANNEL_ORDER : int32_t {
  ZEV_CHANNEL_ORDER_R = 1,
  ZEV_CHANNEL_ORDER_RG = 2,
  ZEV_CHANNEL_ORDER_BGRA = 3,
  ZEV_CHANNEL_ORDER_RGBA = 4,
  ZEV_CHANNEL_ORDER_ARGB = 5,
};

enum ZEV_CHANNEL_TYPE : int32_t {
  ZEV_CHANNEL_TYPE_UINT8 = 1,
  ZEV_CHANNEL_TYPE_UINT32 = 2,
  ZEV_CHANNEL_TYPE_UNORM_INT8 = 3,
  ZEV_CHANNEL_TYPE_UNORM_INT16 = 4,
  ZEV_CHANNEL_TYPE_SNORM_INT16 = 5,
  ZEV_CHANNEL_TYPE_FLOAT = 6,
};

// A mark in the device's queue. It keeps its device alive, and is used by one thread at a time.
class ZEVDeviceComputeSyncPoint : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0x66F33FE6, 0x0AAE, 0x4E65, {0xBA, 0x03, 0xEA, 0x8B, 0xA3, 0x60, 0x11, 0x02}};

  // Whether everything enqueued before the mark has finished or was aborted. Never blocks.
  virtual bool ZEV_CALL IsCompleted() = 0;
  virtual void ZEV_CALL Wait() = 0;
};
using ZEVDeviceComputeSyncPointPtr = ZEVInterfacePtr_T<ZEVDeviceComputeSyncPoint>;

// Images and buffers are cl_mem handles; origins and regions are {x, y, 0} and {width, height, 1}.
class ZEVDeviceCompute : public virtual ZEVDevice {
 public:
  static constexpr GUID kIID = {0x97E94648, 0xC2A0, 0x421D, {0xBF, 0x64, 0x1C, 0xC3, 0xF6, 0x5A, 0xC6, 0xDF}};

  // Loads the OpenCL library.
  virtual ZEV_RESULT ZEV_CALL PreInit() = 0;
  // Adopts the queue and its context; with null, chooses a GPU and creates both.
  virtual ZEV_RESULT ZEV_CALL Init(cl_command_queue queue) = 0;

  virtual bool ZEV_CALL IsImage2DFromBufferSupported() = 0;

  // Null before Init; no reference is added.
  virtual cl_context ZEV_CALL GetNativeContext() = 0;
  virtual cl_device_id ZEV_CALL GetNativeDevice() = 0;
  virtual cl_command_queue ZEV_CALL GetNativeCommandQueue() = 0;

  // Views of an image's memory, each to be given back with its own release operation.
  virtual ZEV_RESULT ZEV_CALL ConvertImage(void* pImage, void** ppConverted, ZEV_CHANNEL_ORDER order,
                                           ZEV_CHANNEL_TYPE type) = 0;
  virtual ZEV_RESULT ZEV_CALL ReleaseConvertedImage(void* pImage) = 0;
  virtual ZEV_RESULT ZEV_CALL ConvertImageToBuffer(void* pImage, void** ppBuffer) = 0;
  virtual ZEV_RESULT ZEV_CALL ReleaseConvertedBuffer(void* pBuffer) = 0;

  // Without `blocking` the host memory stays in use until the queue has run the command.
  virtual ZEV_RESULT ZEV_CALL CopyImageToHost(void* pHostDst, void* pSrcImage, const size_t* srcOrigin,
                                              const size_t* region, size_t hostRowPitch, bool blocking) = 0;
  virtual ZEV_RESULT ZEV_CALL CopyImageFromHost(void* pDstImage, const size_t* dstOrigin, const void* pHostSrc,
                                                const size_t* region, size_t hostRowPitch, bool blocking) = 0;
  virtual ZEV_RESULT ZEV_CALL CopyImage(void* pDstImage, const size_t* dstOrigin, void* pSrcImage,
                                        const size_t* srcOrigin, const size_t* region) = 0;
  // The colour is four 32-bit values, as clEnqueueFillImage takes it.
  virtual ZEV_RESULT ZEV_CALL FillImage(void* pImage, const size_t* origin, const size_t* region,
                                        const void* pColor) = 0;

  virtual ZEV_RESULT ZEV_CALL PutSyncPoint(ZEVDeviceComputeSyncPoint** ppSyncPoint) = 0;

  // A new kernel object, which keeps the device alive, for an id that the program registry gave out.
  virtual ZEV_RESULT ZEV_CALL GetKernel(uint64_t kernelID, ZEVKernelCompute** ppKernel) = 0;

  // See zev/cl_function_table.h. Null before PreInit.
  virtual const CLFunctionTable* ZEV_CALL GetCLFunctionTable() = 0;

  // Whether InteropSurface can open surfaces of that memory type.
  virtual bool ZEV_CALL IsInteropMemoryType(ZEV_MEMORY_TYPE type) = 0;

  // The file of program binaries for this driver and GPU, opened on first use; no reference is added.
  virtual ZEVCacheStream* ZEV_CALL GetProgramCache() = 0;
};
using ZEVDeviceComputePtr = ZEVInterfacePtr_T<ZEVDeviceCompute>;

}  // namespace zev
