// The context as the factory of buffers and surfaces. A factory that fails hands out nothing and tells no observer.
#include <algorithm>
#include <optional>

#include "base/check.h"
#include "base/math.h"
#include "context/context_impl.h"
#include "data/audio_buffer_impl.h"
#include "data/buffer_impl.h"
#include "data/surface_impl.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVContextImpl";

// A surface's visible rectangle and the pitches that its memory is to have at least.
struct Geometry {
  // The size up to the rectangle's far corner, with at least vPitch rows; nothing when it is negative or wraps.
  std::optional<ZEVSize> Extent() const {
    const auto right = CheckedAdd<int32_t>(x, width);
    const auto bottom = CheckedAdd<int32_t>(y, height);
    if (x < 0 || y < 0 || width < 0 || height < 0 || !right || !bottom) return std::nullopt;
    return ZEVSize{*right, std::max(*bottom, vPitch)};
  }

  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t hPitch = 0;
  int32_t vPitch = 0;
};

ZEV_RESULT AttachSurface(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format,
                         const Geometry& geometry, void* pData, ZEVSurface** ppSurface,
                         ZEVSurfaceObserver* pObserver) try {
  ZEV_CHECK_POINTER(ppSurface);
  const std::optional<ZEVSize> extent = geometry.Extent();
  ZEV_CHECK(extent.has_value(), ZEV_INVALID_ARG);
  const auto rowSize = CheckedMultiply<int32_t>(ZEVSurfaceGetPlanePixelSize(format, 0), extent->width);
  ZEV_CHECK(rowSize.has_value(), ZEV_INVALID_ARG);

  auto pSurface = ZEVMakeObject<ZEVSurfaceImpl>(pContext);
  ZEV_CHECK_RESULT(
      pSurface->Attach(type, format, extent->width, extent->height, std::max(geometry.hPitch, *rowSize), pData),
      L"pSurface->Attach(type, format, alloc_width, alloc_height, alloc_hPitch, pData)");
  if (geometry.width != 0 && geometry.height != 0) {
    pSurface->SetCrop(geometry.x, geometry.y, geometry.width, geometry.height);
  }
  ZEV_CHECK(pSurface->TryAddObserver(pObserver), ZEV_OUT_OF_MEMORY);
  *ppSurface = pSurface.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace

ZEV_RESULT ZEVContextImpl::AllocBuffer(ZEV_MEMORY_TYPE type, size_t size, ZEVBuffer** ppBuffer) try {
  ZEV_CHECK_POINTER(ppBuffer);
  auto pBuffer = ZEVMakeObject<ZEVBufferImpl>(this);
  ZEV_CHECK_RESULT(pBuffer->Alloc(type, size));
  *ppBuffer = pBuffer.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVContextImpl::CreateBufferFromHostNative(void* pHostBuffer, size_t size, ZEVBuffer** ppBuffer,
                                                      ZEVBufferObserver* pObserver) try {
  ZEV_CHECK_POINTER(ppBuffer);
  auto pBuffer = ZEVMakeObject<ZEVBufferImpl>(this);
  ZEV_CHECK_RESULT(pBuffer->Attach(ZEV_MEMORY_HOST, pHostBuffer, size));
  ZEV_CHECK(pBuffer->TryAddObserver(pObserver), ZEV_OUT_OF_MEMORY);
  *ppBuffer = pBuffer.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVContextImpl::CreateBufferFromOpenCLNative(void* pCLBuffer, size_t size, ZEVBuffer** ppBuffer) try {
  ZEV_CHECK_POINTER(ppBuffer);
  auto pBuffer = ZEVMakeObject<ZEVBufferImpl>(this);
  ZEV_CHECK_RESULT(pBuffer->Attach(ZEV_MEMORY_OPENCL, pCLBuffer, size));
  *ppBuffer = pBuffer.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVContextImpl::AllocAudioBuffer(ZEV_MEMORY_TYPE type, ZEV_AUDIO_FORMAT format, int32_t samples,
                                            int32_t sampleRate, int32_t channels, ZEVAudioBuffer** ppAudioBuffer) try {
  ZEV_CHECK_POINTER(ppAudioBuffer);
  auto pAudioBuffer = ZEVMakeObject<ZEVAudioBufferImpl>(this);
  ZEV_CHECK_RESULT(pAudioBuffer->Alloc(type, format, samples, sampleRate, channels));
  *ppAudioBuffer = pAudioBuffer.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVContextImpl::AllocSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                        ZEVSurface** ppSurface) try {
  ZEV_CHECK_POINTER(ppSurface);
  auto pSurface = ZEVMakeObject<ZEVSurfaceImpl>(this);
  ZEV_CHECK_RESULT(pSurface->Alloc(type, format, width, height));
  *ppSurface = pSurface.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVContextImpl::AllocSurfaceWithCrop(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t x, int32_t y,
                                                int32_t width, int32_t height, int32_t hPitch, int32_t vPitch,
                                                ZEVSurface** ppSurface) try {
  ZEV_CHECK_POINTER(ppSurface);
  const std::optional<ZEVSize> extent = Geometry{x, y, width, height, hPitch, vPitch}.Extent();
  ZEV_CHECK(extent.has_value(), ZEV_INVALID_ARG);
  const int32_t pixelSize = ZEVSurfaceGetPlanePixelSize(format, 0);
  ZEV_CHECK(pixelSize != 0, ZEV_INVALID_ARG);

  auto pSurface = ZEVMakeObject<ZEVSurfaceImpl>(this);
  ZEV_CHECK_RESULT(pSurface->Alloc(type, format, std::max(extent->width, hPitch / pixelSize), extent->height),
                   L"pSurface->Alloc(type, format, alloc_width, alloc_height)");
  pSurface->SetCrop(x, y, width, height);
  *ppSurface = pSurface.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVContextImpl::CreateAttachedSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t x, int32_t y,
                                                 int32_t width, int32_t height, int32_t hPitch, int32_t vPitch,
                                                 void* pData, ZEVSurface** ppSurface) {
  return AttachSurface(this, type, format, {x, y, width, height, hPitch, vPitch}, pData, ppSurface, nullptr);
}

ZEV_RESULT ZEVContextImpl::CreateSurfaceFromHostNative(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                       int32_t hPitch, int32_t vPitch, void* pData,
                                                       ZEVSurface** ppSurface, ZEVSurfaceObserver* pObserver) {
  ZEV_CHECK_RESULT(
      AttachSurface(this, ZEV_MEMORY_HOST, format, {0, 0, width, height, hPitch, vPitch}, pData, ppSurface, pObserver),
      L"CreateAttachedSurface(ZEV_MEMORY_HOST, format, 0, 0, width, height, hPitch, vPitch, pData, ppSurface)");
  return ZEV_OK;
}

ZEV_RESULT ZEVContextImpl::CreateSurfaceFromDX9Native(void* pDX9Surface, ZEVSurface** ppSurface,
                                                      ZEVSurfaceObserver* pObserver) {
  ZEV_CHECK_RESULT(
      AttachSurface(this, ZEV_MEMORY_DX9, ZEV_SURFACE_UNKNOWN, {}, pDX9Surface, ppSurface, pObserver),
      L"CreateAttachedSurface(ZEV_MEMORY_DX9, ZEV_SURFACE_UNKNOWN, 0, 0, 0, 0, 0, 0, pDX9Surface, ppSurface)");
  return ZEV_OK;
}

ZEV_RESULT ZEVContextImpl::CreateSurfaceFromDX11Native(void* pDX11Surface, ZEVSurface** ppSurface,
                                                       ZEVSurfaceObserver* pObserver) {
  ZEV_CHECK_RESULT(
      AttachSurface(this, ZEV_MEMORY_DX11, ZEV_SURFACE_UNKNOWN, {}, pDX11Surface, ppSurface, pObserver),
      L"CreateAttachedSurface(ZEV_MEMORY_DX11, ZEV_SURFACE_UNKNOWN, 0, 0, 0, 0, 0, 0, pDX11Surface, ppSurface)");
  return ZEV_OK;
}

ZEV_RESULT ZEVContextImpl::CreateSurfaceFromOpenGLNative(ZEV_SURFACE_FORMAT format, void* hGLTextureID,
                                                         ZEVSurface** ppSurface, ZEVSurfaceObserver* pObserver) {
  ZEV_CHECK_RESULT(AttachSurface(this, ZEV_MEMORY_OPENGL, format, {}, hGLTextureID, ppSurface, pObserver),
                   L"CreateAttachedSurface(ZEV_MEMORY_OPENGL, format, 0, 0, 0, 0, 0, 0, hGLTextureID, ppSurface)");
  return ZEV_OK;
}

ZEV_RESULT ZEVContextImpl::CreateSurfaceFromGrallocNative(void* hGrallocSurface, ZEVSurface** ppSurface,
                                                          ZEVSurfaceObserver* pObserver) {
  ZEV_CHECK_RESULT(
      AttachSurface(this, ZEV_MEMORY_GRALLOC, ZEV_SURFACE_UNKNOWN, {}, hGrallocSurface, ppSurface, pObserver),
      L"CreateAttachedSurface(ZEV_MEMORY_GRALLOC, ZEV_SURFACE_UNKNOWN, 0, 0, 0, 0, 0, 0, hGrallocSurface, ppSurface)");
  return ZEV_OK;
}

ZEV_RESULT ZEVContextImpl::CreateSurfaceFromOpenCLNative(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                         void** pClPlanes, ZEVSurface** ppSurface,
                                                         ZEVSurfaceObserver* pObserver) {
  ZEV_CHECK_RESULT(
      AttachSurface(this, ZEV_MEMORY_OPENCL, format, {0, 0, width, height}, pClPlanes, ppSurface, pObserver),
      L"CreateAttachedSurface(ZEV_MEMORY_OPENCL, format, 0, 0, width, height, 0, 0, pClPlanes, ppSurface)");
  return ZEV_OK;
}

}  // namespace zev
