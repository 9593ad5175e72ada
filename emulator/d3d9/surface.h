// The Direct3D 9 surface, and the texture that holds one as its only level. For any thread.
#pragma once

#include <memory>

#include "emulator/core/object.h"
#include "emulator/core/resource.h"
#include "emulator/d3d9/device.h"

namespace zev::emulator {

// What the runtime tells surfaces apart by when it copies between them.
enum class SurfaceKind { OffscreenPlain, RenderTarget, Texture, RenderTargetTexture };

class Surface9 final : public Object<IDirect3DSurface9>, public Resource {
 public:
  Surface9(Device9& device, const SurfaceRequest& request, std::shared_ptr<Storage> storage,
           IUnknown* texture = nullptr);

  [[nodiscard]] const SurfaceRequest& Request() const { return m_request; }
  [[nodiscard]] SurfaceKind Kind() const;

  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
  HRESULT STDMETHODCALLTYPE GetContainer(REFIID iid, void** container) override;
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* description) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect() override;
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID key, void* data, DWORD* size) override;
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID key, const void* data, DWORD size, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID key) override;

 private:
  Device9& m_device;
  SurfaceRequest m_request;
  IUnknown* m_pTexture;  // the texture whose level this is, which owns it; null for a surface of its own
};

class Texture9 final : public Object<IDirect3DTexture9> {
 public:
  Texture9(Device9& device, const SurfaceRequest& request, std::shared_ptr<Storage> storage);

  HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;

 private:
  Part<Surface9> m_pSurface;
};

}  // namespace zev::emulator
