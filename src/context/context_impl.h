// The context. Any thread. Its lock guards only which devices it has: a device is used, and locked, outside it.
#pragma once

#include <atomic>

#include "base/interface_impl.h"
#include "base/property_storage_impl.h"
#include "base/sync.h"
#include "zev/context.h"
#include "zev/device_compute.h"
#include "zev/device_dx11.h"
#include "zev/device_dx9.h"

namespace zev {

class ZEVContextImpl : public ZEVInterfaceImpl<ZEVContextEx>, public ZEVPropertyStorageImpl {
 public:
  ~ZEVContextImpl() override;

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  // The devices, in context_devices.cpp.
  ZEV_RESULT ZEV_CALL Terminate() override;
  ZEV_RESULT ZEV_CALL InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo, bool dx9, bool dx11, bool opencl,
                                          bool reserved, bool pynDX9, bool pynDX11) override;
  ZEVDevice* ZEV_CALL GetDevice(ZEV_MEMORY_TYPE type) override;
  ZEVDevice* ZEV_CALL GetDeviceHost() override;

  ZEV_RESULT ZEV_CALL InitDX9(IDirect3DDevice9* pDX9Device) override;
  IDirect3DDevice9* ZEV_CALL GetDX9(ZEV_DX_VERSION version) override;
  ZEV_RESULT ZEV_CALL LockDX9() override;
  ZEV_RESULT ZEV_CALL UnlockDX9() override;

  ZEV_RESULT ZEV_CALL InitDX11(ID3D11Device* pDX11Device, ZEV_DX_VERSION dxVersionRequired) override;
  ID3D11Device* ZEV_CALL GetDX11(ZEV_DX_VERSION dxVersionRequired) override;
  ZEV_RESULT ZEV_CALL LockDX11() override;
  ZEV_RESULT ZEV_CALL UnlockDX11() override;

  ZEV_RESULT ZEV_CALL InitOpenCL(void* pCommandQueue) override;
  ZEV_RESULT ZEV_CALL InitPYN_DX9() override;
  ZEV_RESULT ZEV_CALL InitPYN_DX11() override;
  void* ZEV_CALL GetOpenCLContext() override;
  void* ZEV_CALL GetOpenCLCommandQueue() override;
  void* ZEV_CALL GetOpenCLDeviceID() override;
  ZEV_RESULT ZEV_CALL LockOpenCL() override;
  ZEV_RESULT ZEV_CALL UnlockOpenCL() override;

  ZEV_RESULT ZEV_CALL InitOpenGL(void*, void*, void*) override { return ZEV_NOT_SUPPORTED; }
  void* ZEV_CALL GetOpenGLContext() override { return nullptr; }
  void* ZEV_CALL GetOpenGLDrawable() override { return nullptr; }
  ZEV_RESULT ZEV_CALL LockOpenGL() override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL UnlockOpenGL() override { return ZEV_NOT_SUPPORTED; }

  ZEV_RESULT ZEV_CALL InitXV(void*) override { return ZEV_NOT_SUPPORTED; }
  void* ZEV_CALL GetXVDevice() override { return nullptr; }
  ZEV_RESULT ZEV_CALL LockXV() override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL UnlockXV() override { return ZEV_NOT_SUPPORTED; }

  ZEV_RESULT ZEV_CALL InitGralloc(void*) override { return ZEV_NOT_SUPPORTED; }
  void* ZEV_CALL GetGrallocDevice() override { return nullptr; }
  ZEV_RESULT ZEV_CALL LockGralloc() override { return ZEV_NOT_SUPPORTED; }
  ZEV_RESULT ZEV_CALL UnlockGralloc() override { return ZEV_NOT_SUPPORTED; }

  void ZEV_CALL SetPerformanceMonitoring(bool enable) override { m_performanceMonitoring = enable; }
  bool ZEV_CALL GetPerformanceMonitoring() override { return m_performanceMonitoring; }
  void ZEV_CALL SetReservedFlag(bool value) override { m_reservedFlag = value; }
  bool ZEV_CALL GetReservedFlag() override { return m_reservedFlag; }

  // The data objects, in context_factories.cpp.
  ZEV_RESULT ZEV_CALL AllocBuffer(ZEV_MEMORY_TYPE type, size_t size, ZEVBuffer** ppBuffer) override;
  ZEV_RESULT ZEV_CALL CreateBufferFromHostNative(void* pHostBuffer, size_t size, ZEVBuffer** ppBuffer,
                                                 ZEVBufferObserver* pObserver) override;
  virtual ZEV_RESULT ZEV_CALL CreateBufferFromOpenCLNative(void* pCLBuffer, size_t size, ZEVBuffer** ppBuffer);
  ZEV_RESULT ZEV_CALL AllocAudioBuffer(ZEV_MEMORY_TYPE type, ZEV_AUDIO_FORMAT format, int32_t samples,
                                       int32_t sampleRate, int32_t channels, ZEVAudioBuffer** ppAudioBuffer) override;

  ZEV_RESULT ZEV_CALL AllocSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                   ZEVSurface** ppSurface) override;
  ZEV_RESULT ZEV_CALL AllocSurfaceWithCrop(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t x, int32_t y,
                                           int32_t width, int32_t height, int32_t hPitch, int32_t vPitch,
                                           ZEVSurface** ppSurface) override;
  ZEV_RESULT ZEV_CALL CreateAttachedSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t x, int32_t y,
                                            int32_t width, int32_t height, int32_t hPitch, int32_t vPitch, void* pData,
                                            ZEVSurface** ppSurface) override;
  ZEV_RESULT ZEV_CALL CreateSurfaceFromHostNative(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                  int32_t hPitch, int32_t vPitch, void* pData, ZEVSurface** ppSurface,
                                                  ZEVSurfaceObserver* pObserver) override;
  ZEV_RESULT ZEV_CALL CreateSurfaceFromDX9Native(void* pDX9Surface, ZEVSurface** ppSurface,
                                                 ZEVSurfaceObserver* pObserver) override;
  ZEV_RESULT ZEV_CALL CreateSurfaceFromDX11Native(void* pDX11Surface, ZEVSurface** ppSurface,
                                                  ZEVSurfaceObserver* pObserver) override;
  ZEV_RESULT ZEV_CALL CreateSurfaceFromOpenGLNative(ZEV_SURFACE_FORMAT format, void* hGLTextureID,
                                                    ZEVSurface** ppSurface, ZEVSurfaceObserver* pObserver) override;
  ZEV_RESULT ZEV_CALL CreateSurfaceFromGrallocNative(void* hGrallocSurface, ZEVSurface** ppSurface,
                                                     ZEVSurfaceObserver* pObserver) override;
  ZEV_RESULT ZEV_CALL CreateSurfaceFromOpenCLNative(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                    void** pClPlanes, ZEVSurface** ppSurface,
                                                    ZEVSurfaceObserver* pObserver) override;

  // Each keeps its device alive against a Terminate on another thread; null without that device.
  ZEVDeviceDX9Ptr GetDeviceDX9() { return Read(m_pDeviceDX9); }
  ZEVDeviceDX11Ptr GetDeviceDX11() { return Read(m_pDeviceDX11); }
  ZEVDeviceComputePtr GetDeviceOpenCL() { return Read(m_pDeviceOpenCL); }
  ZEVDeviceComputePtr GetDevicePYN_DX9() { return Read(m_pDevicePYN_DX9); }
  ZEVDeviceComputePtr GetDevicePYN_DX11() { return Read(m_pDevicePYN_DX11); }

 private:
  template <typename DevicePtr>
  DevicePtr Read(const DevicePtr& field) {
    const ZEVLock lock(&m_lock);
    return field;
  }

  template <typename Device, typename Creator, typename Initialiser>
  ZEV_RESULT InitDevice(ZEVInterfacePtr_T<Device>* pField, const Creator& creator, Initialiser initialise,
                        const wchar_t* initialiseText);

  ZEVCriticalSection m_lock;
  ZEVDevicePtr m_pDeviceHost;
  ZEVDeviceDX9Ptr m_pDeviceDX9;
  ZEVDeviceDX11Ptr m_pDeviceDX11;
  ZEVDeviceComputePtr m_pDeviceOpenCL;
  ZEVDeviceComputePtr m_pDevicePYN_DX9;
  ZEVDeviceComputePtr m_pDevicePYN_DX11;
  std::atomic<bool> m_performanceMonitoring = false;
  std::atomic<bool> m_reservedFlag = false;
};

}  // namespace zev
