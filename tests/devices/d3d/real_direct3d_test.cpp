// The copy table on the system's own Direct3D, as a check that code and emulator do not merely share a mistake.
#include <d3d11.h>
#include <d3d9.h>

#include "base/com_ptr.h"
#include "devices/d3d/copy_table.h"
#include "zev/device_dx9.h"

namespace zev::test {
namespace {

class HostSurfaces : public SurfaceSource {
 public:
  HostSurfaces() : SurfaceSource(ZEV_MEMORY_HOST, nullptr) {}

 private:
  // Has nothing to do, because Transfer takes the planes of host surfaces from their record and
  // does not come here.
  void VisitNative(void*, const Visitor&) override {}
};

class Direct3D11Textures : public SurfaceSource {
 public:
  Direct3D11Textures() : SurfaceSource(ZEV_MEMORY_DX11, nullptr) {}

 private:
  // Goes through a staging texture, as a texture of default usage cannot be mapped for this. The
  // result is copied back after reading too, which then writes the same bytes again.
  void VisitNative(void* pNative, const Visitor& visitor) override {
    auto* pTexture = static_cast<ID3D11Texture2D*>(pNative);
    ID3D11Device* pDevice = Context()->GetDX11(ZEV_DX11_0);
    ComPtr<ID3D11DeviceContext> pImmediateContext;
    pDevice->GetImmediateContext(&pImmediateContext);

    D3D11_TEXTURE2D_DESC desc = {};
    // CopyResource needs the same dimensions and format on both sides, so the description starts
    // from the texture's own.
    pTexture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    // Direct3D 11 refuses a staging texture with bind flags, and flags such as sharing do not go
    // with it either.
    desc.BindFlags = desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> pStaging;
    ASSERT_EQ(S_OK, pDevice->CreateTexture2D(&desc, nullptr, &pStaging));

    pImmediateContext->CopyResource(pStaging.Get(), pTexture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Without a do-not-wait flag, Map blocks until the copy queued above has finished.
    ASSERT_EQ(S_OK, pImmediateContext->Map(pStaging.Get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped));
    // Hands over one plane. A format of two planes would stop at the plane count check in
    // Transfer, so this class is used with BGRA.
    visitor({{static_cast<uint8_t*>(mapped.pData), mapped.RowPitch}});
    // A mapped texture cannot take part in a copy, so this comes before the way back. A failed
    // assertion in the visitor leaves just the visitor, and the texture is still unmapped.
    pImmediateContext->Unmap(pStaging.Get(), 0);
    pImmediateContext->CopyResource(pTexture, pStaging.Get());
  }
};

class Direct3D9Surfaces : public SurfaceSource {
 public:
  Direct3D9Surfaces() : SurfaceSource(ZEV_MEMORY_DX9, nullptr) {}

 protected:
  IDirect3DDevice9* Native() const { return Context()->GetDX9(ZEV_DX9); }

 private:
  void VisitNative(void* pNative, const Visitor& visitor) override {
    auto* pSurface = static_cast<IDirect3DSurface9*>(pNative);
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(S_OK, pSurface->GetDesc(&desc));
    // Plain surfaces are locked in place. Render targets take a detour through system memory, as
    // they are not generally lockable.
    if (desc.Usage != D3DUSAGE_RENDERTARGET) return VisitLocked(pSurface, desc, visitor);

    ComPtr<IDirect3DSurface9> pCopy;
    // GetRenderTargetData demands a system memory surface of the same size and format, and
    // UpdateSurface accepts such a one as its source.
    ASSERT_EQ(S_OK, Native()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                          &pCopy, nullptr));
    ASSERT_EQ(S_OK, Native()->GetRenderTargetData(pSurface, pCopy.Get()));
    VisitLocked(pCopy.Get(), desc, visitor);
    // Needs the copy unlocked, which VisitLocked has seen to by the time it returns.
    ASSERT_EQ(S_OK, Native()->UpdateSurface(pCopy.Get(), nullptr, pSurface, nullptr));
  }

  static void VisitLocked(IDirect3DSurface9* pSurface, const D3DSURFACE_DESC& desc, const Visitor& visitor) {
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(S_OK, pSurface->LockRect(&locked, nullptr, 0));
    const PlaneMemory first = {static_cast<uint8_t*>(locked.pBits), static_cast<size_t>(locked.Pitch)};
    std::vector<PlaneMemory> planes = {first};
    // The chroma rows follow the luma rows at the same pitch: with 16 rows and a pitch of 32 they
    // begin at byte 512.
    if (desc.Format == MAKEFOURCC('N', 'V', '1', '2'))
      planes.push_back({first.data + first.pitch * desc.Height, first.pitch});
    visitor(planes);
    ASSERT_EQ(S_OK, pSurface->UnlockRect());
  }
};

// Wine has no CreateOffscreenPlainSurfaceEx, with which a 9Ex device allocates, so these are made here and attached.
class AttachedDirect3D9Surfaces : public Direct3D9Surfaces {
 public:
  // Ignores the format and makes BGRA whatever is asked, so tests must ask for BGRA. The local
  // reference ends on return, and the attached surface lives on its own.
  ZEVSurfaceExPtr Make(ZEV_SURFACE_FORMAT /*format*/, ZEVSize size) override {
    ComPtr<IDirect3DSurface9> pSurface;
    EXPECT_EQ(S_OK, Native()->CreateOffscreenPlainSurface(size.width, size.height, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                          &pSurface, nullptr));
    return Attach(pSurface.Get());
  }
};

// The render targets that the device itself makes on request.
class Direct3D9RenderTargets : public Direct3D9Surfaces {
 public:
  ZEVSurfaceExPtr Make(ZEV_SURFACE_FORMAT format, ZEVSize size) override {
    const ZEVDeviceDX9Ptr pDevice(Device());
    void* pNative = nullptr;
    EXPECT_EQ(ZEV_OK, pDevice->CreateNativeSurface(format, size.width, size.height, true, &pNative));
    ZEVSurfaceExPtr pSurface = Attach(pNative);
    // Gives up the reference that CreateNativeSurface handed out. It must follow Attach, or the
    // surface could be gone before anything else holds it.
    pDevice->ReleaseNativeSurface(pNative);
    return pSurface;
  }
};

void ExpectExactCopiesBothWays(SurfaceSource& first, SurfaceSource& second, ZEV_SURFACE_FORMAT format) {
  SCOPED_TRACE(testing::Message() << "memory types " << first.Type() << " and " << second.Type() << ", format "
                                  << format);
  ExpectCopiesArriveExactly(first, second, format);
  // Adds to the trace above, which is still in scope, so a failure on the way back shows both.
  SCOPED_TRACE("the way back");
  ExpectCopiesArriveExactly(second, first, format);
}

class RealDirect3D : public testing::Test {
 protected:
  // Covers host to device, device to host and, last, two surfaces of the one device.
  void ExpectExactBGRACopies(SurfaceSource& device) {
    ExpectExactCopiesBothWays(m_host, device, ZEV_SURFACE_BGRA);
    ExpectCopiesArriveExactly(device, device, ZEV_SURFACE_BGRA);
  }

  // Has a context of its own, apart from the device's, so copies to and from it cross contexts.
  HostSurfaces m_host;
};

TEST_F(RealDirect3D, Direct3D11CopiesBGRA) {
  Direct3D11Textures textures;
  // The sources here make just a context; the device must be added before the first surface is
  // made.
  ASSERT_EQ(ZEV_OK, textures.Context()->InitDX11(nullptr, ZEV_DX11_0));
  ExpectExactBGRACopies(textures);
}

TEST_F(RealDirect3D, Direct3D9ExCopiesBGRASurfaces) {
  AttachedDirect3D9Surfaces surfaces;
  ASSERT_EQ(ZEV_OK, surfaces.Context()->InitDX9(nullptr));
  ExpectExactBGRACopies(surfaces);
}

TEST_F(RealDirect3D, Direct3D9ExCopiesBGRARenderTargets) {
  Direct3D9RenderTargets targets;
  ASSERT_EQ(ZEV_OK, targets.Context()->InitDX9(nullptr));
  ExpectExactBGRACopies(targets);
}

TEST_F(RealDirect3D, PlainDirect3D9ExchangesWithTheHostAndWithDirect3D11) {
  ComPtr<IDirect3D9> pD3D9;
  // Attach takes over the reference that Direct3DCreate9 returns, without adding another.
  pD3D9.Attach(Direct3DCreate9(D3D_SDK_VERSION));
  ASSERT_NE(nullptr, pD3D9.Get());
  // Nothing is presented, so a windowed back buffer of one pixel will do.
  D3DPRESENT_PARAMETERS presentation = {
      .BackBufferWidth = 1, .BackBufferHeight = 1, .SwapEffect = D3DSWAPEFFECT_DISCARD, .Windowed = TRUE};
  ComPtr<IDirect3DDevice9> pDevice;
  ASSERT_EQ(S_OK, pD3D9->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetDesktopWindow(),
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &presentation, &pDevice));
  Direct3D9Surfaces surfaces;
  Direct3D11Textures textures;
  // Handing in a device makes the framework work on this plain one; the other tests pass null.
  ASSERT_EQ(ZEV_OK, surfaces.Context()->InitDX9(pDevice.Get()));
  ASSERT_EQ(ZEV_OK, textures.Context()->InitDX11(nullptr, ZEV_DX11_0));

  ExpectExactBGRACopies(surfaces);
  ExpectExactCopiesBothWays(m_host, surfaces, ZEV_SURFACE_NV12);
  ExpectExactCopiesBothWays(m_host, surfaces, ZEV_SURFACE_YUY2);
  ExpectExactCopiesBothWays(textures, surfaces, ZEV_SURFACE_BGRA);
}

}  // namespace
}  // namespace zev::test
