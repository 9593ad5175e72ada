// The root object of the framework: it owns at most one device for each memory type and makes all data objects. Any
// thread. Devices and data objects point back at their context without counting, so it must outlive their use.
#pragma once

#include "zev/adapter_info.h"
#include "zev/audio_buffer.h"
#include "zev/buffer.h"
#include "zev/device.h"
#include "zev/property_storage.h"
#include "zev/surface.h"

struct ID3D11Device;
struct IDirect3DDevice9;

namespace zev {

enum ZEV_DX_VERSION : int32_t {
  ZEV_DX9 = 90,
  ZEV_DX9_EX = 91,
  ZEV_DX11_0 = 110,
  ZEV_DX11_1 = 111,
};

// An Init adopts the native object, or creates one when given null; a second one answers ZEV_ALREADY_INITIALIZED and
// changes nothing. A Get adds no reference and answers null without the device.
class ZEVContext : public virtual ZEVPropertyStorage {
 public:
  static constexpr GUID kIID = {0xA76A13F0, 0xD80E, 0x4FCC, {0xB5, 0x08, 0x65, 0xD0, 0xB5, 0x2E, 0xD9, 0xEE}};

  // Lets go of every device; data objects keep theirs alive. The context can be initialised again.
  virtual ZEV_RESULT ZEV_CALL Terminate() = 0;

  virtual ZEV_RESULT ZEV_CALL InitDX9(IDirect3DDevice9* pDX9Device) = 0;
  virtual IDirect3DDevice9* ZEV_CALL GetDX9(ZEV_DX_VERSION version) = 0;  // an IDirect3DDevice9Ex for ZEV_DX9_EX
  virtual ZEV_RESULT ZEV_CALL LockDX9() = 0;
  virtual ZEV_RESULT ZEV_CALL UnlockDX9() = 0;

  virtual ZEV_RESULT ZEV_CALL InitDX11(ID3D11Device* pDX11Device, ZEV_DX_VERSION dxVersionRequired) = 0;
  virtual ID3D11Device* ZEV_CALL GetDX11(ZEV_DX_VERSION dxVersionRequired) = 0;
  virtual ZEV_RESULT ZEV_CALL LockDX11() = 0;
  virtual ZEV_RESULT ZEV_CALL UnlockDX11() = 0;

  // The handles are a cl_command_queue, a cl_context and a cl_device_id.
  virtual ZEV_RESULT ZEV_CALL InitOpenCL(void* pCommandQueue) = 0;
  virtual void* ZEV_CALL GetOpenCLContext() = 0;
  virtual void* ZEV_CALL GetOpenCLCommandQueue() = 0;
  virtual void* ZEV_CALL GetOpenCLDeviceID() = 0;
  virtual ZEV_RESULT ZEV_CALL LockOpenCL() = 0;
  virtual ZEV_RESULT ZEV_CALL UnlockOpenCL() = 0;

  // These three have no device on Windows: ZEV_NOT_SUPPORTED or null.
  virtual ZEV_RESULT ZEV_CALL InitOpenGL(void* hOpenGLContext, void* hWindow, void* hDC) = 0;
  virtual void* ZEV_CALL GetOpenGLContext() = 0;
  virtual void* ZEV_CALL GetOpenGLDrawable() = 0;
  virtual ZEV_RESULT ZEV_CALL LockOpenGL() = 0;
  virtual ZEV_RESULT ZEV_CALL UnlockOpenGL() = 0;

  virtual ZEV_RESULT ZEV_CALL InitXV(void* pXVDevice) = 0;
  virtual void* ZEV_CALL GetXVDevice() = 0;
  virtual ZEV_RESULT ZEV_CALL LockXV() = 0;
  virtual ZEV_RESULT ZEV_CALL UnlockXV() = 0;

  virtual ZEV_RESULT ZEV_CALL InitGralloc(void* pGrallocDevice) = 0;
  virtual void* ZEV_CALL GetGrallocDevice() = 0;
  virtual ZEV_RESULT ZEV_CALL LockGralloc() = 0;
  virtual ZEV_RESULT ZEV_CALL UnlockGralloc() = 0;

  // The factories hand out one reference. Those named Native copy nothing: the memory stays the caller's, who keeps it
  // valid until the observer (which may be null) is told.
  virtual ZEV_RESULT ZEV_CALL AllocBuffer(ZEV_MEMORY_TYPE type, size_t size, ZEVBuffer** ppBuffer) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateBufferFromHostNative(void* pHostBuffer, size_t size, ZEVBuffer** ppBuffer,
                                                         ZEVBufferObserver* pObserver) = 0;

  virtual ZEV_RESULT ZEV_CALL AllocSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width,
                                           int32_t height, ZEVSurface** ppSurface) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateSurfaceFromHostNative(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                          int32_t hPitch, int32_t vPitch, void* pData,
                                                          ZEVSurface** ppSurface, ZEVSurfaceObserver* pObserver) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateSurfaceFromDX9Native(void* pDX9Surface, ZEVSurface** ppSurface,
                                                         ZEVSurfaceObserver* pObserver) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateSurfaceFromDX11Native(void* pDX11Surface, ZEVSurface** ppSurface,
                                                          ZEVSurfaceObserver* pObserver) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateSurfaceFromOpenGLNative(ZEV_SURFACE_FORMAT format, void* hGLTextureID,
                                                            ZEVSurface** ppSurface, ZEVSurfaceObserver* pObserver) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateSurfaceFromGrallocNative(void* hGrallocSurface, ZEVSurface** ppSurface,
                                                             ZEVSurfaceObserver* pObserver) = 0;
  virtual ZEV_RESULT ZEV_CALL CreateSurfaceFromOpenCLNative(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                            void** pClPlanes, ZEVSurface** ppSurface,
                                                            ZEVSurfaceObserver* pObserver) = 0;
};

class ZEVContextEx : public ZEVContext {
 public:
  static constexpr GUID kIID = {0x3BC312DE, 0xC9B4, 0x48ED, {0x92, 0xE8, 0xD2, 0x42, 0xE6, 0x2D, 0xA8, 0xFA}};

  // Terminates, then creates the chosen devices on that adapter. Only a Direct3D device's failure is reported.
  virtual ZEV_RESULT ZEV_CALL InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo, bool dx9, bool dx11, bool opencl,
                                                  bool reserved, bool pynDX9, bool pynDX11) = 0;

  // Neither adds a reference: the device is valid until Terminate. The host device is created on first use.
  virtual ZEVDevice* ZEV_CALL GetDevice(ZEV_MEMORY_TYPE type) = 0;
  virtual ZEVDevice* ZEV_CALL GetDeviceHost() = 0;

  virtual ZEV_RESULT ZEV_CALL InitPYN_DX9() = 0;
  virtual ZEV_RESULT ZEV_CALL InitPYN_DX11() = 0;

  virtual ZEV_RESULT ZEV_CALL AllocAudioBuffer(ZEV_MEMORY_TYPE type, ZEV_AUDIO_FORMAT format, int32_t samples,
                                               int32_t sampleRate, int32_t channels,
                                               ZEVAudioBuffer** ppAudioBuffer) = 0;

  // A surface large enough for both the rectangle and the pitches, cropped to the rectangle.
  virtual ZEV_RESULT ZEV_CALL AllocSurfaceWithCrop(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t x,
                                                   int32_t y, int32_t width, int32_t height, int32_t hPitch,
                                                   int32_t vPitch, ZEVSurface** ppSurface) = 0;

  // A surface over the caller's memory, cropped to the rectangle unless that is empty.
  virtual ZEV_RESULT ZEV_CALL CreateAttachedSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t x,
                                                    int32_t y, int32_t width, int32_t height, int32_t hPitch,
                                                    int32_t vPitch, void* pData, ZEVSurface** ppSurface) = 0;

  // A device reads both flags when it is created: the first gives it a CPU and a GPU counter, the second a GPU counter.
  virtual void ZEV_CALL SetPerformanceMonitoring(bool enable) = 0;
  virtual bool ZEV_CALL GetPerformanceMonitoring() = 0;
  virtual void ZEV_CALL SetReservedFlag(bool value) = 0;
  virtual bool ZEV_CALL GetReservedFlag() = 0;
};

using ZEVContextPtr = ZEVInterfacePtr_T<ZEVContext>;
using ZEVContextExPtr = ZEVInterfacePtr_T<ZEVContextEx>;

// Hands out a context without devices, with one reference.
ZEV_RESULT ZEVCreateContext(ZEVContext** ppContext) noexcept;

}  // namespace zev
