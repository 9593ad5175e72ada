#include "emulator/d3d9/surface.h"

#include <utility>

namespace zev::emulator {
namespace {

// The flags that a lock of a surface may carry; D3DLOCK_NOOVERWRITE belongs to buffers.
constexpr DWORD kSurfaceLockFlags =
    D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK | D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;

// Why the runtime refuses a lock with these flags that it would otherwise allow, or null.
const char* FlagsRefusal(DWORD flags, DWORD usage) {
  if ((flags & ~kSurfaceLockFlags) != 0) return "a lock flag that a surface does not take";
  if ((flags & D3DLOCK_DISCARD) == 0) return nullptr;
  if ((usage & D3DUSAGE_DYNAMIC) == 0) return "D3DLOCK_DISCARD on a resource that is not dynamic";
  if ((flags & D3DLOCK_READONLY) != 0) return "D3DLOCK_DISCARD with D3DLOCK_READONLY";
  return nullptr;
}

}  // namespace

Surface9::Surface9(Device9& device, const SurfaceRequest& request, std::shared_ptr<Storage> storage, IUnknown* texture)
    : Object("IDirect3DSurface9", texture),
      Resource(device, std::move(storage)),
      m_device(device),
      m_request(request),
      m_pTexture(texture) {}

SurfaceKind Surface9::Kind() const {
  const bool renderTarget = (m_request.usage & D3DUSAGE_RENDERTARGET) != 0;
  if (m_pTexture != nullptr) return renderTarget ? SurfaceKind::RenderTargetTexture : SurfaceKind::Texture;
  return renderTarget ? SurfaceKind::RenderTarget : SurfaceKind::OffscreenPlain;
}

HRESULT Surface9::GetDevice(IDirect3DDevice9** device) {
  constexpr auto kCall = "IDirect3DSurface9::GetDevice";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, device));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  return HandOut(&m_device, device);
}

// A surface of its own answers for its device.
HRESULT Surface9::GetContainer(REFIID iid, void** container) {
  constexpr auto kCall = "IDirect3DSurface9::GetContainer";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, container));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  return m_pTexture != nullptr ? m_pTexture->QueryInterface(iid, container) : m_device.QueryInterface(iid, container);
}

HRESULT Surface9::GetDesc(D3DSURFACE_DESC* description) {
  constexpr auto kCall = "IDirect3DSurface9::GetDesc";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, description));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  description->Format = m_request.format;
  description->Type = D3DRTYPE_SURFACE;
  description->Usage = m_request.usage;
  description->Pool = m_request.pool;
  description->Width = m_request.width;
  description->Height = m_request.height;
  return S_OK;
}

HRESULT Surface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  constexpr auto kCall = "IDirect3DSurface9::LockRect";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, locked));
  ZEV_RETURN_IF_FAILED(m_device.EnterWork(kCall, {{"hasRect", rect != nullptr}, {"flags", flags}}));
  if (const char* refusal = FlagsRefusal(flags, m_request.usage)) return Refuse(kCall, refusal);
  // The runtime answers this with an error, and only trying tells a render target that was created lockable from one
  // that was not: so this is no misuse.
  if (!m_request.lockable) return D3DERR_INVALIDCALL;
  if (Memory()->Locker(0) != nullptr) return Refuse(kCall, "a surface that is already locked");
  const RECT area = rect != nullptr ? *rect : Bounds();
  ZEV_RETURN_IF_FAILED(CheckAccess(kCall, 0, area));
  ZEV_RETURN_IF_FAILED(LockSlice(kCall, 0));

  const size_t offset =
      static_cast<size_t>(area.top) * Memory()->Pitch() + static_cast<size_t>(area.left) * Shape().format->pixelSize;
  *locked = {static_cast<INT>(Memory()->Pitch()), &Memory()->Bytes(0)[offset]};
  return S_OK;
}

HRESULT Surface9::UnlockRect() {
  constexpr auto kCall = "IDirect3DSurface9::UnlockRect";
  const HRESULT result = Enter(kCall);
  ZEV_RETURN_IF_FAILED(UnlockSlice(kCall, 0));
  return result;
}

HRESULT Surface9::GetPrivateData(REFGUID key, void* data, DWORD* size) {
  constexpr auto kCall = "IDirect3DSurface9::GetPrivateData";
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  if (size == nullptr) return Misuse(kCall, "no size");
  uint32_t bytes = *size;
  const HRESULT result = ReadPrivateData(key, data, bytes, {D3DERR_NOTFOUND, D3DERR_MOREDATA});
  *size = bytes;
  return result;
}

HRESULT Surface9::SetPrivateData(REFGUID key, const void* data, DWORD size, DWORD flags) {
  if (flags != 0) StopAtUnimplemented("IDirect3DSurface9::SetPrivateData with an interface");
  ZEV_RETURN_IF_FAILED(Enter("IDirect3DSurface9::SetPrivateData", {{"size", size}}));
  WritePrivateData(key, data, size);
  return S_OK;
}

HRESULT Surface9::FreePrivateData(REFGUID key) {
  ZEV_RETURN_IF_FAILED(Enter("IDirect3DSurface9::FreePrivateData"));
  WritePrivateData(key, nullptr, 0);
  return S_OK;
}

Texture9::Texture9(Device9& device, const SurfaceRequest& request, std::shared_ptr<Storage> storage)
    : Object("IDirect3DTexture9"), m_pSurface(MakePart<Surface9>(device, request, std::move(storage), Identity())) {}

HRESULT Texture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  constexpr auto kCall = "IDirect3DTexture9::GetSurfaceLevel";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, surface));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  return level == 0 ? HandOut(m_pSurface.get(), surface) : Misuse(kCall, "no such level");
}

}  // namespace zev::emulator
