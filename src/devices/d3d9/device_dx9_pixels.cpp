// The operations of the Direct3D 9 device that move pixels: copies, host mappings and interop with Direct3D 11.
#include <d3d11.h>

#include <utility>

#include "base/check.h"
#include "devices/d3d/native_surface.h"
#include "devices/d3d/private_data.h"
#include "devices/d3d/shared_formats.h"
#include "devices/d3d9/device_dx9_impl.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDeviceDX9Impl";

IDirect3DSurface9* SurfaceOf(const ZEVSurfaceData* pData) {
  return pData != nullptr ? static_cast<IDirect3DSurface9*>(pData->native[0]) : nullptr;
}

RECT ToRect(const ZEVRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

bool Covers(const ZEVRect& rect, const D3DSURFACE_DESC& desc) {
  return ZEVSize{rect.Width(), rect.Height()} == SizeOf(desc);
}

bool Overlap(const ZEVRect& one, const ZEVRect& other) {
  return one.left < other.right && other.left < one.right && one.top < other.bottom && other.top < one.bottom;
}

// What StretchRect tells surfaces apart by.
enum class SurfaceKind { OffscreenPlain, RenderTarget, Texture, RenderTargetTexture };

struct NativeSurface {
  IDirect3DSurface9* pSurface;
  D3DSURFACE_DESC desc;
};

SurfaceKind KindOf(const NativeSurface& surface) {
  const bool renderTarget = (surface.desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
  ComPtr<IDirect3DTexture9> pTexture;
  if (SUCCEEDED(surface.pSurface->GetContainer(__uuidof(IDirect3DTexture9), &pTexture))) {
    return renderTarget ? SurfaceKind::RenderTargetTexture : SurfaceKind::Texture;
  }
  return renderTarget ? SurfaceKind::RenderTarget : SurfaceKind::OffscreenPlain;
}

bool CanStretchFromTextures(IDirect3DDevice9* pDevice) {
  D3DCAPS9 caps = {};
  return SUCCEEDED(pDevice->GetDeviceCaps(&caps)) && (caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) != 0;
}

// Whether StretchRect copies a region of one size and format as every Direct3D 9 driver on WDDM must: between
// surfaces of the default pool, into a render target from any of them (from a texture only where the caps offer it),
// but into an off-screen plain surface only from another one, and within one surface only between rectangles that do
// not overlap.
bool StretchRectCopies(IDirect3DDevice9* pDevice, const NativeSurface& dst, const NativeSurface& src,
                       const CopyRects& rects) {
  if (dst.desc.Pool != D3DPOOL_DEFAULT || src.desc.Pool != D3DPOOL_DEFAULT) return false;
  if (dst.pSurface == src.pSurface && Overlap(rects.dst, rects.src)) return false;
  const SurfaceKind from = KindOf(src);
  switch (KindOf(dst)) {
    case SurfaceKind::RenderTarget:
    case SurfaceKind::RenderTargetTexture:
      return from == SurfaceKind::RenderTarget || from == SurfaceKind::OffscreenPlain ||
             CanStretchFromTextures(pDevice);
    case SurfaceKind::OffscreenPlain: return from == SurfaceKind::OffscreenPlain;
    case SurfaceKind::Texture: return false;
  }
  return false;
}

ZEV_RESULT WaitForGpu(IDirect3DDevice9* pDevice) {
  ComPtr<IDirect3DQuery9> pQuery;
  if (FAILED(pDevice->CreateQuery(D3DQUERYTYPE_EVENT, &pQuery))) return ZEV_FAIL;

  ZEV_CHECK_HRESULT(pQuery->Issue(D3DISSUE_END), ZEV_DIRECTX_FAILED);
  const HRESULT hr = WaitForEventQuery([&] { return pQuery->GetData(nullptr, 0, D3DGETDATA_FLUSH); });
  ZEV_CHECK_HRESULT(hr, ZEV_DIRECTX_FAILED, L"FinishQueue() - GetData() failed");
  return ZEV_OK;
}

// A surface locked for the host: in place where Direct3D allows it, else through a copy in system memory.
class ResourceHolderInternal final : public ZEVInterfaceImpl<ZEVDevice::MappingHolder> {
 public:
  ResourceHolderInternal(IDirect3DDevice9* pDevice, IDirect3DSurface9* pSource, bool write)
      : m_pSource(pSource), m_pDevice(pDevice), m_write(write) {}
  ~ResourceHolderInternal() override { ResourceHolderInternal::Unmap(); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDevice::MappingHolder, ZEVDevice::ResourceHolder>(this, iid, ppInterface);
  }

  ZEV_RESULT Map(bool read, MappedPixels* pPixels) {
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(m_pSource->LockRect(&locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE | (m_write ? 0 : D3DLOCK_READONLY)))) {
      m_pLocked = m_pSource;
    } else {
      ComPtr<IDirect3DSurface9> pCopy;
      if (const ZEV_RESULT result = CreateCopy(read, &pCopy); result != ZEV_OK) return result;
      ZEV_CHECK_HRESULT(pCopy->LockRect(&locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), ZEV_FAIL, L"LockRect() failed");
      m_pLocked = pCopy;
    }
    *pPixels = {locked.pBits, locked.Pitch};
    return ZEV_OK;
  }

  ZEV_RESULT ZEV_CALL Unmap() override {
    const ComPtr<IDirect3DSurface9> pLocked = std::move(m_pLocked);
    if (pLocked == nullptr) return ZEV_OK;

    const ZEV_RESULT unlocked = Unlock(pLocked.Get());
    const ZEV_RESULT uploaded = m_write && pLocked != m_pSource ? Upload(pLocked.Get()) : ZEV_OK;
    return unlocked != ZEV_OK ? unlocked : uploaded;
  }

 private:
  static ZEV_RESULT Unlock(IDirect3DSurface9* pSurface) {
    ZEV_CHECK(SUCCEEDED(pSurface->UnlockRect()), ZEV_FAIL, L"UnlockRect() failed");
    return ZEV_OK;
  }

  // Nothing else submits the upload before a device that shares the surface reads it.
  ZEV_RESULT Upload(IDirect3DSurface9* pCopy) {
    ZEV_CHECK(SUCCEEDED(m_pDevice->UpdateSurface(pCopy, nullptr, m_pSource.Get(), nullptr)), ZEV_FAIL,
              L"UpdateSurface() failed");
    return WaitForGpu(m_pDevice.Get());
  }

  ZEV_RESULT CreateCopy(bool read, IDirect3DSurface9** ppCopy) {
    D3DSURFACE_DESC desc = {};
    ZEV_CHECK_HRESULT(m_pSource->GetDesc(&desc), ZEV_FAIL);
    ZEV_CHECK_HRESULT(m_pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                             ppCopy, nullptr),
                      ZEV_FAIL, L"CreateOffscreenPlainSurface(D3DPOOL_SYSTEMMEM) failed");

    // Only a render target can be read back; StretchRect copies nothing out of the default pool.
    if (read) {
      ZEV_CHECK_HRESULT(m_pDevice->GetRenderTargetData(m_pSource.Get(), *ppCopy), ZEV_FAIL,
                        L"GetRenderTargetData() failed");
    }
    return ZEV_OK;
  }

  const ComPtr<IDirect3DSurface9> m_pSource;
  ComPtr<IDirect3DSurface9> m_pLocked;  // the source or its copy; null while nothing is locked
  const ComPtr<IDirect3DDevice9> m_pDevice;
  const bool m_write;
};

// Submits what Direct3D 11 has queued for the texture, so that another device finds it there.
void FlushOwner(ID3D11Texture2D* pTexture) {
  ComPtr<ID3D11Device> pDevice;
  pTexture->GetDevice(&pDevice);
  ComPtr<ID3D11DeviceContext> pImmediateContext;
  pDevice->GetImmediateContext(&pImmediateContext);
  pImmediateContext->Flush();
}

HANDLE SharedHandleOf(ID3D11Texture2D* pTexture) {
  const ZEVCOMInterfacePtr_T<IDXGIResource> pResource(pTexture);
  HANDLE handle = nullptr;
  return pResource != nullptr && SUCCEEDED(pResource->GetSharedHandle(&handle)) ? handle : nullptr;
}

}  // namespace

ZEV_RESULT ZEVDeviceDX9Impl::CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                               int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  const TimedOperation timed(this, "CopySurfaceRegion");
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"CopySurface() - GetDX9() failed");
  IDirect3DSurface9* pSrcSurface = SurfaceOf(pSrc);
  IDirect3DSurface9* pDstSurface = SurfaceOf(pDst);
  ZEV_CHECK_POINTER(pSrcSurface);
  ZEV_CHECK_POINTER(pDstSurface);

  NativeSurface src = {pSrcSurface, {}};
  NativeSurface dst = {pDstSurface, {}};
  ZEV_CHECK_HRESULT(pSrcSurface->GetDesc(&src.desc), ZEV_FAIL);
  ZEV_CHECK_HRESULT(pDstSurface->GetDesc(&dst.desc), ZEV_FAIL);

  CopyRects rects = {};
  const ZEV_RESULT planned = PlanCopy(pSrc->format, {{dstX, dstY}, SizeOf(dst.desc)}, {{srcX, srcY}, SizeOf(src.desc)},
                                      {width, height}, &rects);
  if (planned != ZEV_OK) return planned;
  // The runtime would refuse the call: another way must carry the copy.
  if (!StretchRectCopies(m_pD3DDevice.Get(), dst, src, rects)) return ZEV_NOT_SUPPORTED;

  const bool whole = Covers(rects.src, src.desc) && Covers(rects.dst, dst.desc);
  const RECT srcRect = ToRect(rects.src);
  const RECT dstRect = ToRect(rects.dst);
  const HRESULT hr = m_pD3DDevice->StretchRect(pSrcSurface, whole ? nullptr : &srcRect, pDstSurface,
                                               whole ? nullptr : &dstRect, D3DTEXF_NONE);
  const ZEV_RESULT finished = FinishQueue();
  ZEV_CHECK_HRESULT(hr, ZEV_DIRECTX_FAILED, L"FromDX9ToDX9() StretchRect() failed");
  return finished;
}

ZEV_RESULT ZEVDeviceDX9Impl::MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y,
                                              int32_t width, int32_t height, bool read, bool write,
                                              ResourceHolder** ppHolder) try {
  const TimedOperation timed(this, "MapSurfaceToHost");
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"CopySurface() - GetDX9() failed");
  IDirect3DSurface9* pSurface = SurfaceOf(pSrc);
  ZEV_CHECK_POINTER(pSurface);
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(ppHolder);
  if (!pSrc->Contains(x, y, width, height)) return ZEV_INVALID_ARG;

  return HandOutHostView(ZEVMakeObject<ResourceHolderInternal>(m_pD3DDevice.Get(), pSurface, write), read, *pSrc,
                         {x, y}, pDst, ppHolder);
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceDX9Impl::InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool /*readOnly*/,
                                            ResourceHolder** ppHolder) try {
  ZEV_CHECK_POINTER(pSrc);
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(ppHolder);
  if (m_pD3DDeviceEx == nullptr || !IsOnMemoryType(*pSrc, ZEV_MEMORY_DX11)) return ZEV_NOT_SUPPORTED;

  auto* pTexture11 = static_cast<ID3D11Texture2D*>(pSrc->native[0]);
  D3D11_TEXTURE2D_DESC desc = {};
  pTexture11->GetDesc(&desc);
  // The texture opens as A8R8G8B8, whatever its format.
  if (D3D9FormatOfShared(desc.Format) != D3DFMT_A8R8G8B8) return ZEV_NOT_SUPPORTED;
  // A handle names a whole texture, so one slice of an array needs a texture of its own as well.
  if ((desc.MiscFlags & D3D11_RESOURCE_MISC_SHARED) == 0 || desc.ArraySize > 1) return ZEV_SURFACE_MUST_BE_SHARED;

  FlushOwner(pTexture11);
  const HANDLE sharedHandle = SharedHandleOf(pTexture11);
  if (sharedHandle == nullptr) return ZEV_NOT_SUPPORTED;

  ComPtr<IDirect3DTexture9> pTexture;
  ComPtr<IDirect3DSurface9> pSurface;
  const bool renderTarget = (desc.BindFlags & D3D11_BIND_RENDER_TARGET) != 0;
  const ZEVSize size = SizeOf(desc);
  if (CreateNativeSurface(pSrc->format, size.width, size.height, renderTarget, sharedHandle, &pSurface, &pTexture) !=
      ZEV_OK) {
    return ZEV_NOT_SUPPORTED;
  }

  DescribeInteropView(this, pSurface.Get(), *pSrc, {pSurface.Get(), pTexture.Get(), pTexture11}, pDst, ppHolder);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceDX9Impl::FinishQueue() {
  return m_pD3DDevice != nullptr ? WaitForGpu(m_pD3DDevice.Get()) : ZEV_FAIL;
}

}  // namespace zev
