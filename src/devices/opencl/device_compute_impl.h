// The compute device, for the files of this folder; everybody else sees ZEVDeviceCompute. Any thread once Init is done.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devices/device_impl.h"
#include "devices/opencl/cache.h"
#include "devices/opencl/cl_support.h"
#include "devices/opencl/cl_wrapper.h"
#include "devices/opencl/profiler.h"
#include "zev/device_compute.h"

namespace zev {

class ZEVDeviceComputeImpl : public ZEVDeviceImpl_T<ZEVDeviceCompute> {
 public:
  static constexpr wchar_t kTraceScope[] = L"ZEVDeviceComputeImpl";

  // device_compute_impl.cpp: life, the queue and kernels.
  ZEVDeviceComputeImpl(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type);
  ~ZEVDeviceComputeImpl() override;

  ZEV_RESULT ZEV_CALL PreInit() override;
  ZEV_RESULT ZEV_CALL FlushQueue() override;
  ZEV_RESULT ZEV_CALL FinishQueue() override;
  ZEV_RESULT ZEV_CALL PutSyncPoint(ZEVDeviceComputeSyncPoint** ppSyncPoint) override;
  ZEV_RESULT ZEV_CALL GetKernel(uint64_t kernelID, ZEVKernelCompute** ppKernel) override;
  ZEVCacheStream* ZEV_CALL GetProgramCache() override;

  bool ZEV_CALL IsImage2DFromBufferSupported() override { return m_image2DFromBuffer; }
  cl_context ZEV_CALL GetNativeContext() override { return m_clContext.get(); }
  cl_device_id ZEV_CALL GetNativeDevice() override { return m_clDevice; }
  cl_command_queue ZEV_CALL GetNativeCommandQueue() override { return m_clCommandQueue.get(); }
  const CLFunctionTable* ZEV_CALL GetCLFunctionTable() override { return m_pCLWrapper ? &CL() : nullptr; }
  bool ZEV_CALL IsInteropMemoryType(ZEV_MEMORY_TYPE type) override { return m_interopTypes.contains(type); }

  // Before PreInit this is a table in which every call fails.
  const CLFunctionTable& CL() const;

  ProfileScope Profile(const char* name) { return {m_profiler, CL(), name}; }

  // Enqueues a command without effect, which ends after all that came before it. Null if that failed.
  CLOwned<cl_event> EnqueueMarker();

  // device_compute_init.cpp
  ZEV_RESULT ZEV_CALL Init(cl_command_queue queue) override;

  // device_compute_buffers.cpp
  ZEV_RESULT ZEV_CALL AllocBuffer(size_t size, void** ppMemory) override;
  ZEV_RESULT ZEV_CALL AttachInnerBuffer(size_t size, void* pMemory) override;
  ZEV_RESULT ZEV_CALL ReleaseBuffer(void* pMemory, bool attached) override;
  ZEV_RESULT ZEV_CALL FillBuffer(void* pDst, size_t dstOffset, size_t size, const void* pPattern,
                                 size_t patternSize) override;
  ZEV_RESULT ZEV_CALL ZeroBuffer(void* pDst, size_t dstOffset, size_t size) override;

  // device_compute_copies.cpp
  ZEV_RESULT ZEV_CALL CopyBuffer(void* pDst, size_t dstOffset, void* pSrc, size_t srcOffset, size_t size) override;
  ZEV_RESULT ZEV_CALL CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size,
                                       bool blocking) override;
  ZEV_RESULT ZEV_CALL CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                         bool blocking) override;
  ZEV_RESULT ZEV_CALL CopyImage(void* pDstImage, const size_t* dstOrigin, void* pSrcImage, const size_t* srcOrigin,
                                const size_t* region) override;
  ZEV_RESULT ZEV_CALL CopyImageToHost(void* pHostDst, void* pSrcImage, const size_t* srcOrigin, const size_t* region,
                                      size_t hostRowPitch, bool blocking) override;
  ZEV_RESULT ZEV_CALL CopyImageFromHost(void* pDstImage, const size_t* dstOrigin, const void* pHostSrc,
                                        const size_t* region, size_t hostRowPitch, bool blocking) override;
  ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                        int32_t srcX, int32_t srcY, int32_t width, int32_t height) override;

  // device_compute_surfaces.cpp
  ZEV_RESULT ZEV_CALL CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                    ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t hPitch,
                                         void* pData, ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) override;
  ZEV_RESULT ZEV_CALL FillImage(void* pImage, const size_t* origin, const size_t* region, const void* pColor) override;
  ZEV_RESULT ZEV_CALL ConvertImage(void* pImage, void** ppConverted, ZEV_CHANNEL_ORDER order,
                                   ZEV_CHANNEL_TYPE type) override;
  ZEV_RESULT ZEV_CALL ReleaseConvertedImage(void* pImage) override;
  ZEV_RESULT ZEV_CALL ConvertImageToBuffer(void* pImage, void** ppBuffer) override;
  ZEV_RESULT ZEV_CALL ReleaseConvertedBuffer(void* pBuffer) override;

  // device_compute_mapping.cpp
  ZEV_RESULT ZEV_CALL MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool read, bool write, ResourceHolder** ppHolder) override;

  // device_compute_interop.cpp
  ZEV_RESULT ZEV_CALL InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool readOnly,
                                     ResourceHolder** ppHolder) override;

 private:
  static constexpr size_t kFakeBufferSize = 256;

  using ContextProperties = std::map<cl_context_properties, cl_context_properties>;
  using PlaneImages = std::array<CLOwned<cl_mem>, ZEVSurfaceData::kMaxPlanes>;

  struct BuiltProgram {
    CLOwned<cl_program> program;
    uint64_t buildID = 0;
  };

  // The compute library's two memory types need neither acquiring nor shareable surfaces.
  bool IsSystemOpenCL() { return GetType() == ZEV_MEMORY_OPENCL; }

  ZEV_RESULT CreateKernel(uint64_t kernelID, ZEVDeviceComputePtr pKeepAlive, ZEVKernelCompute** ppKernel);
  std::wstring ReadPlatformVersion();
  std::wstring ReadDeviceName();

  ZEV_RESULT ChoosePlatform();
  ZEV_RESULT LoadExtensions();
  ZEV_RESULT CreateOwnQueue();
  cl_device_id SetUpSharing(std::vector<cl_context_properties>& properties);
  ZEV_RESULT CreateContextAndQueue(const cl_context_properties* pProperties, cl_device_id device);
  ZEV_RESULT AdoptQueue(cl_command_queue queue);
  ZEV_RESULT ReadContextProperties(ContextProperties& properties);
  ZEV_RESULT DetectSharing();
  bool IsDX9InteropContext(const ContextProperties& properties);
  bool IsDX11InteropContext(const ContextProperties& properties);
  bool ListsImage2DFromBuffer(cl_device_id device);
  cl_device_id GetDeviceIDFromDX9();
  cl_device_id GetDeviceIDFromDX11();
  cl_device_id KeepDeviceID(cl_device_id device);
  ID3D11Device* GetD3D11Device();
  ZEV_RESULT LoadZeroKernel();

  template <typename Enqueue>
  ZEV_RESULT CopyWithHost(const char* name, const wchar_t* failureText, bool blocking, const Enqueue& enqueue);

  CLOwned<cl_mem> CreatePlane(const cl_image_format& format, cl_image_desc desc, size_t pixelSize);
  ZEV_RESULT CheckPlane(cl_mem image, const ZEVSurfaceData& expected, int32_t plane);
  ZEV_RESULT FillRecord(ZEVSurfaceData layout, PlaneImages& images, size_t pitchAlignment, ZEVSurfaceData* pRecord);

  ZEV_RESULT InteropDX9ToOpenCL(IDirect3DSurface9* pSurface, ZEV_SURFACE_FORMAT format, cl_mem_flags flags,
                                PlaneImages& planes, ZEVResourceHolderPtr& pHolder);
  ZEV_RESULT InteropDX11ToOpenCL(ID3D11Texture2D* pTexture, ZEV_SURFACE_FORMAT format, cl_mem_flags flags,
                                 PlaneImages& planes, ZEVResourceHolderPtr& pHolder);
  ZEV_RESULT ViewAsPlaneFormat(CLOwned<cl_mem>& image, const cl_image_format& expected);

  // Members go from the bottom up: every OpenCL object before what it was made from, and the library last.
  std::unique_ptr<CLWrapper> m_pCLWrapper;
  cl_platform_id m_clPlatform = nullptr;
  std::vector<CLOwned<cl_device_id>> m_obtainedDevices;
  cl_device_id m_clDevice = nullptr;
  CLOwned<cl_context> m_clContext;
  CLOwned<cl_command_queue> m_clCommandQueue;

  std::set<ZEV_MEMORY_TYPE> m_interopTypes;
  size_t m_pitchAlignment = 256;  // of the rows of images over buffers, in pixels
  bool m_image2DFromBuffer = false;

  // Names the cache file of a GPU that has no name in OpenCL. Init reads it, because a build must not ask the context:
  // that may be gone, or hold its lock while another device's Init waits for the registry's.
  std::wstring m_adapterDescription;

  ZEVCriticalSection m_programsLock;  // taken before the registry's lock
  std::map<uint64_t, BuiltProgram> m_programs;
  ZEVCriticalSection m_cacheLock;  // taken after it
  ZEVCacheStreamPtr m_pProgramCache;

  CLOwned<cl_mem> m_clFakeBuffer;       // what markers write to
  ZEVCriticalSection m_zeroKernelLock;  // from the first argument to the enqueue
  ZEVKernelComputePtr m_pKernelZeroBufferUChar;

  ProfileDumpThread m_profiler;
};

using ZEVDeviceComputeImplPtr = ZEVInterfacePtr_T<ZEVDeviceComputeImpl>;

}  // namespace zev
