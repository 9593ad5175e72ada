// The Direct3D 9 or 9Ex device. Only the latter shares resources. For any thread.
#pragma once

#include <memory>
#include <string_view>

#include "emulator/core/gpu.h"
#include "emulator/core/object.h"
#include "emulator/d3d9/direct3d.h"

namespace zev::emulator {

// Answers what the runtime answers to a call that it refuses, and reports it as misuse: a caller can tell beforehand.
HRESULT Refuse(std::string_view call, std::string_view what);

struct SurfaceRequest {
  UINT width = 0;
  UINT height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  bool lockable = true;
  bool decodeTarget = false;
};

class Device9 final : public Object<IDirect3DDevice9Ex>, public Gpu {
 public:
  Device9(Direct3D9& direct3d, Adapter adapter, const D3DDEVICE_CREATION_PARAMETERS& creation);

  // With a `sharedHandle` of 0 the new storage is shared and its handle stored there; any other value is opened.
  HRESULT ProvideStorage(std::string_view call, const SurfaceRequest& request, HANDLE* sharedHandle,
                         std::shared_ptr<Storage>& storage) const;

  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** direct3d) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* creation) override;
  HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

  HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL lockable,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurfaceEx(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DSurface9** surface, HANDLE* sharedHandle,
                                                          DWORD usage) override;

  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                        IDirect3DSurface9* destination, const RECT* destinationRect,
                                        D3DTEXTUREFILTERTYPE filter) override;
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* source, IDirect3DSurface9* destination) override;
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                          IDirect3DSurface9* destination, const POINT* destinationPoint) override;

 private:
  [[nodiscard]] bool Hides(REFIID iid) const override;

  // The whole of a call that creates a `T`: a surface or a texture.
  template <class T, class Interface>
  HRESULT CreateResource(std::string_view call, const SurfaceRequest& request, HANDLE* sharedHandle, Interface** out);

  ComPtr<Direct3D9> m_pDirect3d;
  D3DDEVICE_CREATION_PARAMETERS m_creation;
};

}  // namespace zev::emulator
