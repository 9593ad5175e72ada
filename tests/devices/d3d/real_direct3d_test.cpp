// The copy table on the system's own Direct3D, as a check that code and emulator do not merely share a mistake.
#include <d3d11.h>
#include <d3d9.h>

#include "base/com_ptr.h"
#include "devices/d3d/copy_table.h"

namespace zev::test {
namespace {

class HostSurfaces : public SurfaceSource {
 public:
  HostSurfaces() : SurfaceSource(ZEV_MEMORY_HOST, nullptr) {}

 private:
  void VisitNative(void*, const Visitor&) override {}
};

class Direct3D11Textures : public SurfaceSource {
 public:
  Direct3D11Textures() : SurfaceSource(ZEV_MEMORY_DX11, nullptr) {}

 private:
  void VisitNative(void* pNative, const Visitor& visitor) override {
    auto* pTexture = static_cast<ID3D11Texture2D*>(pNative);
    ID3D11Device* pDevice = Context()->GetDX11(ZEV_DX11_0);
    ComPtr<ID3D11DeviceContext> pImmediateContext;
    pDevice->GetImmediateContext(&pImmediateContext);

    D3D11_TEXTURE2D_DESC desc = {};
    pTexture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    desc.BindFlags = desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> pStaging;
    ASSERT_EQ(S_OK, pDevice->CreateTexture2D(&desc, nullptr, &pStaging));

    pImmediateContext->CopyResource(pStaging.Get(), pTexture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(S_OK, pImmediateContext->Map(pStaging.Get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped));
    visitor({{static_cast<uint8_t*>(mapped.pData), mapped.RowPitch}});
    pImmediateContext->Unmap(pStaging.Get(), 0);
    pImmediateContext->CopyResource(pTexture, pStaging.Get());
  }
};

// Wine has no CreateOffscreenPlainSurfaceEx, with which the device allocates, so these are made here and attached.
class Direct3D9Surfaces : public SurfaceSource {
 public:
  explicit Direct3D9Surfaces(bool renderTargets)
      : SurfaceSource(ZEV_MEMORY_DX9, nullptr), m_renderTargets(renderTargets) {}

  ZEVSurfaceExPtr Make(ZEV_SURFACE_FORMAT, ZEVSize size) override {
    ComPtr<IDirect3DSurface9> pSurface;
    EXPECT_EQ(S_OK, m_renderTargets ? Native()->CreateRenderTarget(size.width, size.height, D3DFMT_A8R8G8B8,
                                                                   D3DMULTISAMPLE_NONE, 0, FALSE, &pSurface, nullptr)
                                    : Native()->CreateOffscreenPlainSurface(size.width, size.height, D3DFMT_A8R8G8B8,
                                                                            D3DPOOL_DEFAULT, &pSurface, nullptr));
    return Attach(pSurface.Get());
  }

 private:
  IDirect3DDevice9* Native() const { return Context()->GetDX9(ZEV_DX9_EX); }

  void VisitNative(void* pNative, const Visitor& visitor) override {
    auto* pSurface = static_cast<IDirect3DSurface9*>(pNative);
    if (!m_renderTargets) return VisitLocked(pSurface, visitor);

    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(S_OK, pSurface->GetDesc(&desc));
    ComPtr<IDirect3DSurface9> pCopy;
    ASSERT_EQ(S_OK, Native()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                          &pCopy, nullptr));
    ASSERT_EQ(S_OK, Native()->GetRenderTargetData(pSurface, pCopy.Get()));
    VisitLocked(pCopy.Get(), visitor);
    ASSERT_EQ(S_OK, Native()->UpdateSurface(pCopy.Get(), nullptr, pSurface, nullptr));
  }

  static void VisitLocked(IDirect3DSurface9* pSurface, const Visitor& visitor) {
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(S_OK, pSurface->LockRect(&locked, nullptr, 0));
    visitor({{static_cast<uint8_t*>(locked.pBits), static_cast<size_t>(locked.Pitch)}});
    ASSERT_EQ(S_OK, pSurface->UnlockRect());
  }

  const bool m_renderTargets;
};

void ExpectBGRACopiesArriveExactly(SurfaceSource& device) {
  HostSurfaces host;
  for (const auto& [name, from, to] : {std::tuple<const char*, SurfaceSource*, SurfaceSource*>("up", &host, &device),
                                       {"down", &device, &host},
                                       {"on the device", &device, &device}}) {
    SCOPED_TRACE(name);
    ExpectCopiesArriveExactly(*from, *to, ZEV_SURFACE_BGRA);
  }
}

TEST(RealDirect3D, BGRATexturesOfDirect3D11) {
  Direct3D11Textures textures;
  ASSERT_EQ(ZEV_OK, textures.Context()->InitDX11(nullptr, ZEV_DX11_0));
  ExpectBGRACopiesArriveExactly(textures);
}

TEST(RealDirect3D, BGRASurfacesAndRenderTargetsOfDirect3D9Ex) {
  for (const bool renderTargets : {false, true}) {
    SCOPED_TRACE(renderTargets ? "render targets" : "plain surfaces");
    Direct3D9Surfaces surfaces(renderTargets);
    ASSERT_EQ(ZEV_OK, surfaces.Context()->InitDX9(nullptr));
    ExpectBGRACopiesArriveExactly(surfaces);
  }
}

}  // namespace
}  // namespace zev::test
