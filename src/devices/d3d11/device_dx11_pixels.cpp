// The operations of the Direct3D 11 device that move pixels: copies, host mappings and interop with Direct3D 9.
//
// CopySubresourceRegion has no result: the run-time drops a copy that breaks its rules, and a removed device drops
// every copy. So the rules are checked beforehand, and the device afterwards.
#include <d3d9.h>

#include <utility>

#include "base/check.h"
#include "devices/d3d/native_surface.h"
#include "devices/d3d/private_data.h"
#include "devices/d3d/shared_formats.h"
#include "devices/d3d11/device_dx11_impl.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDeviceDX11Impl";

// The picture that a surface record stands for.
struct Subresource {
  ComPtr<ID3D11Texture2D> pTexture;
  uint32_t slice = 0;
  D3D11_TEXTURE2D_DESC desc = {};
};

ZEV_RESULT FindSubresource(const ZEVSurfaceData* pData, Subresource* pSubresource) {
  ZEV_CHECK_POINTER(pData);
  auto* pTexture = static_cast<ID3D11Texture2D*>(pData->native[0]);
  ZEV_CHECK_POINTER(pTexture);

  D3D11_TEXTURE2D_DESC desc = {};
  pTexture->GetDesc(&desc);
  const uint32_t slice = GetArraySlice(pTexture);
  ZEV_CHECK(slice < desc.ArraySize * desc.MipLevels, ZEV_INVALID_ARG);
  *pSubresource = {pTexture, slice, desc};
  return ZEV_OK;
}

// Whether the texture is outside the family of formats in which this device allocates such a surface: BGRX for BGRA,
// or A8 for R8.
bool IsOfOtherFamily(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_B8G8R8X8_UNORM || format == DXGI_FORMAT_B8G8R8X8_TYPELESS ||
         format == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB || format == DXGI_FORMAT_A8_UNORM;
}

// Only the CPU writes into a dynamic texture, and nothing into an immutable one.
bool IsCopyDestination(const D3D11_TEXTURE2D_DESC& desc) {
  return desc.Usage == D3D11_USAGE_DEFAULT || desc.Usage == D3D11_USAGE_STAGING;
}

// Direct3D copies only between two different subresources of one family of formats.
bool CanCopyBetween(const Subresource& dst, const Subresource& src) {
  if (!IsCopyDestination(dst.desc)) return false;
  if (dst.pTexture == src.pTexture) return dst.slice != src.slice;
  return IsOfOtherFamily(dst.desc.Format) == IsOfOtherFamily(src.desc.Format);
}

D3D11_BOX ToBox(const ZEVRect& rect) {
  return {static_cast<UINT>(rect.left),  static_cast<UINT>(rect.top),    0,
          static_cast<UINT>(rect.right), static_cast<UINT>(rect.bottom), 1};
}

// Whether the driver lets the format be bound as a shader resource, which it need not for the video formats.
bool HasShaderResources(ID3D11Device* pDevice, DXGI_FORMAT format) {
  UINT support = 0;
  return SUCCEEDED(pDevice->CheckFormatSupport(format, &support)) && (support & D3D11_FORMAT_SUPPORT_SHADER_LOAD) != 0;
}

// A texture that the host can reach in place of `source`. One that is only written is dynamic, which uploads faster,
// where the format allows it: a dynamic texture is a shader resource.
D3D11_TEXTURE2D_DESC DescribeHostCopy(ID3D11Device* pDevice, const D3D11_TEXTURE2D_DESC& source, UINT cpuAccess) {
  const bool dynamic = cpuAccess == D3D11_CPU_ACCESS_WRITE && HasShaderResources(pDevice, source.Format);
  D3D11_TEXTURE2D_DESC desc = source;
  desc.ArraySize = 1;
  desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_STAGING;
  desc.BindFlags = dynamic ? D3D11_BIND_SHADER_RESOURCE : 0;
  desc.CPUAccessFlags = cpuAccess;
  desc.MiscFlags = 0;
  return desc;
}

D3D11_MAP ChooseMapType(bool read, bool write, D3D11_USAGE usage) {
  if (read) return write ? D3D11_MAP_READ_WRITE : D3D11_MAP_READ;
  return usage == D3D11_USAGE_DYNAMIC ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE;
}

}  // namespace

// A subresource mapped for the host: in place where its texture allows that, else through a copy.
class ZEVDeviceDX11Impl::ResourceHolderInternal final : public ZEVInterfaceImpl<ZEVDevice::MappingHolder> {
 public:
  ResourceHolderInternal(ZEVDeviceDX11Impl* pOwner, Subresource source, bool write)
      : m_pOwner(pOwner),
        m_pD3DDevice(pOwner->m_pD3DDevice),
        m_pImmediateContext(pOwner->m_pImmediateContext),
        m_source(std::move(source)),
        m_write(write) {}
  ~ResourceHolderInternal() override { ResourceHolderInternal::Unmap(); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDevice::MappingHolder, ZEVDevice::ResourceHolder>(this, iid, ppInterface);
  }

  ZEV_RESULT Map(bool read, MappedPixels* pPixels) {
    const UINT cpuAccess = (read ? D3D11_CPU_ACCESS_READ : 0) | (m_write ? D3D11_CPU_ACCESS_WRITE : 0);
    Subresource target = m_source;
    const bool needsCopy = (m_source.desc.CPUAccessFlags & cpuAccess) != cpuAccess;
    // What is written into a copy goes back by a copy, and Direct3D copies into no dynamic or immutable texture.
    if (needsCopy && m_write && !IsCopyDestination(m_source.desc)) return ZEV_NOT_SUPPORTED;
    if (needsCopy) {
      target = {
          .pTexture = nullptr, .slice = 0, .desc = DescribeHostCopy(m_pD3DDevice.Get(), m_source.desc, cpuAccess)};
      ZEV_CHECK_HRESULT(m_pD3DDevice->CreateTexture2D(&target.desc, nullptr, &target.pTexture), ZEV_FAIL,
                        L"MapSurfaceToHost - CreateTexture2D failed");
    }

    const ZEVLock lock(m_pOwner->GetDeviceLock());
    if (needsCopy && read) CopyWhole(target, m_source);  // Map waits for it

    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const D3D11_MAP mapType = ChooseMapType(read, m_write, target.desc.Usage);
    if (FAILED(m_pImmediateContext->Map(target.pTexture.Get(), target.slice, mapType, 0, &mapped))) return ZEV_FAIL;
    m_mapped = target;
    *pPixels = {mapped.pData, static_cast<int32_t>(mapped.RowPitch)};
    return ZEV_OK;
  }

  ZEV_RESULT ZEV_CALL Unmap() override {
    const Subresource mapped = std::exchange(m_mapped, {});
    if (mapped.pTexture == nullptr) return ZEV_OK;

    const ZEVLock lock(m_pOwner->GetDeviceLock());
    m_pImmediateContext->Unmap(mapped.pTexture.Get(), mapped.slice);
    if (!m_write) return ZEV_OK;

    if (mapped.pTexture != m_source.pTexture) CopyWhole(m_source, mapped);
    ZEV_CHECK_HRESULT(m_pD3DDevice->GetDeviceRemovedReason(), ZEV_DIRECTX_FAILED);
    return ZEV_OK;
  }

 private:
  void CopyWhole(const Subresource& dst, const Subresource& src) {
    m_pImmediateContext->CopySubresourceRegion(dst.pTexture.Get(), dst.slice, 0, 0, 0, src.pTexture.Get(), src.slice,
                                               nullptr);
    m_pImmediateContext->Flush();
  }

  const ZEVInterfacePtr_T<ZEVDeviceDX11Impl> m_pOwner;  // for its lock
  const ComPtr<ID3D11Device> m_pD3DDevice;
  const ComPtr<ID3D11DeviceContext> m_pImmediateContext;
  const Subresource m_source;
  Subresource m_mapped;  // the source or its copy; without a texture while nothing is mapped
  const bool m_write;
};

ZEV_RESULT ZEVDeviceDX11Impl::CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                                int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  const TimedOperation timed(this, "CopySurfaceRegion");
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"CopySurface() - Get() failed");

  Subresource src;
  Subresource dst;
  if (const ZEV_RESULT result = FindSubresource(pSrc, &src); result != ZEV_OK) return result;
  if (const ZEV_RESULT result = FindSubresource(pDst, &dst); result != ZEV_OK) return result;

  CopyRects rects = {};
  const ZEV_RESULT planned = PlanCopy(pSrc->format, {{dstX, dstY}, SizeOf(dst.desc)}, {{srcX, srcY}, SizeOf(src.desc)},
                                      {width, height}, &rects);
  if (planned != ZEV_OK) return planned;
  if (!CanCopyBetween(dst, src)) return ZEV_NOT_SUPPORTED;

  const ZEVLock lock(GetDeviceLock());
  const D3D11_BOX box = ToBox(rects.src);
  m_pImmediateContext->CopySubresourceRegion(dst.pTexture.Get(), dst.slice, rects.dst.left, rects.dst.top, 0,
                                             src.pTexture.Get(), src.slice, &box);
  return FinishQueue();
}

ZEV_RESULT ZEVDeviceDX11Impl::MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y,
                                               int32_t width, int32_t height, bool read, bool write,
                                               ResourceHolder** ppHolder) try {
  const TimedOperation timed(this, "MapSurfaceToHost");
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"m_pD3DDevice != NULL");
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(ppHolder);
  ZEV_CHECK(read || write, ZEV_INVALID_ARG);

  Subresource source;
  if (const ZEV_RESULT result = FindSubresource(pSrc, &source); result != ZEV_OK) return result;
  if (!pSrc->Contains(x, y, width, height)) return ZEV_INVALID_ARG;

  return HandOutHostView(ZEVMakeObject<ResourceHolderInternal>(this, std::move(source), write), read, *pSrc, {x, y},
                         pDst, ppHolder);
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceDX11Impl::InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool /*readOnly*/,
                                             ResourceHolder** ppHolder) try {
  ZEV_CHECK_POINTER(pSrc);
  ZEV_CHECK_POINTER(pDst);
  ZEV_CHECK_POINTER(ppHolder);
  if (m_pD3DDevice == nullptr || !IsOnMemoryType(*pSrc, ZEV_MEMORY_DX9)) return ZEV_NOT_SUPPORTED;

  auto* pSurface = static_cast<IDirect3DSurface9*>(pSrc->native[0]);
  D3DSURFACE_DESC desc = {};
  if (FAILED(pSurface->GetDesc(&desc)) || !IsSharedBetween9And11(desc.Format)) return ZEV_NOT_SUPPORTED;

  FlushQueue();
  const HANDLE sharedHandle = GetSharedHandle(pSurface);
  if (sharedHandle == nullptr) return ZEV_SURFACE_MUST_BE_SHARED;

  // Direct3D 9 submits its queue when it likes, and until then this device would see the surface's old pixels.
  ZEV_CHECK_RESULT(pSrc->pDevice->FinishQueue());

  ComPtr<ID3D11Texture2D> pTexture;
  if (FAILED(m_pD3DDevice->OpenSharedResource(sharedHandle, IID_PPV_ARGS(&pTexture)))) return ZEV_NOT_SUPPORTED;

  DescribeInteropView(this, pTexture.Get(), *pSrc, {pTexture.Get(), pSurface}, pDst, ppHolder);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceDX11Impl::FinishQueue() {
  const ZEVLock lock(GetDeviceLock());
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"m_pD3DDevice != NULL");

  const D3D11_QUERY_DESC desc = {.Query = D3D11_QUERY_EVENT, .MiscFlags = 0};
  ComPtr<ID3D11Query> pQuery;
  ZEV_CHECK_HRESULT(m_pD3DDevice->CreateQuery(&desc, &pQuery), ZEV_DIRECTX_FAILED,
                    L"m_D3DDevice->CreateQuery(&query_desc,&query)");

  m_pImmediateContext->End(pQuery.Get());
  const HRESULT hr = WaitForEventQuery([&] {
    BOOL done = FALSE;
    const HRESULT polled = m_pImmediateContext->GetData(pQuery.Get(), &done, sizeof(done), 0);
    return polled == S_FALSE && done != FALSE ? S_OK : polled;
  });
  ZEV_CHECK_HRESULT(hr, ZEV_DIRECTX_FAILED, L"FinishQueue() - GetData() failed");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceDX11Impl::FlushQueue() {
  const ZEVLock lock(GetDeviceLock());
  if (m_pImmediateContext != nullptr) m_pImmediateContext->Flush();
  return ZEV_OK;
}

}  // namespace zev
