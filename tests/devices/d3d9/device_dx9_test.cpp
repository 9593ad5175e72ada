/*
 * Drives the Direct3D 9 device against an emulated driver and judges it by its results, the copied
 * pixels, the native calls it made and the objects still alive. Cases about starting and
 * restarting use the fixture's own device, which begins uninitialised, while the others let
 * EmulatedSurfaces set up a device of a chosen kind. The emulator's adapters, injected failures
 * and call counts are shared state: adapters are set before a device is made, and several cases
 * compare a call count with a snapshot taken after the pictures were filled.
 */
#include <gmock/gmock.h>

#include "devices/d3d/emulated_surfaces.h"
#include "devices/d3d9/device_dx9_impl.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

// D3DFORMAT has no enumerator for NV12. Drivers know it by its four-character code, hence the
// cast.
constexpr auto kNV12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));
// Even in both directions, so rounding to even sizes leaves it alone and NV12's chroma plane is
// exactly 16 by 8.
constexpr ZEVSize kSize = {32, 16};

// Uses EXPECT because ASSERT cannot return a value: a failure marks the case and the caller gets
// whatever pointer was filled in.
ComPtr<IDirect3DSurface9> MakeSurface(IDirect3DDevice9* pDevice, D3DFORMAT format) {
  ComPtr<IDirect3DSurface9> pSurface;
  EXPECT_EQ(S_OK, pDevice->CreateOffscreenPlainSurface(32, 16, format, D3DPOOL_DEFAULT, &pSurface, nullptr));
  return pSurface;
}

// Native handles are passed around as void*, and the cast is unchecked, so pNative must really be
// an IDirect3DSurface9.
D3DSURFACE_DESC DescOf(void* pNative) {
  D3DSURFACE_DESC desc = {};
  EXPECT_EQ(S_OK, static_cast<IDirect3DSurface9*>(pNative)->GetDesc(&desc));
  return desc;
}

class DeviceDX9 : public DriverTest {
 protected:
  // Only creates the device object. Each case calls Init or InitFromAdapterInfo itself, which lets
  // one of them look at the state before that.
  DeviceDX9() { EXPECT_EQ(ZEV_OK, ZEVCreateDeviceDX9(m_host.Context(), m_pDevice.Receive())); }

  // Declared before m_pDevice so that its context outlives the device, as members are destroyed in
  // reverse order.
  EmulatedSurfaces m_host{Kind::Host};
  ZEVDeviceDX9Ptr m_pDevice;
};

TEST_F(DeviceDX9, IsCreatedOnTheAdapterOfTheNamedDisplay) {
  emulator::SetAdapters(
      {{.description = "First"},
       {.description = "Zweite Größe", .displayName = R"(\\.\DISPLAY2)", .hardwareVertexProcessing = false}});
  emulator::StartRecording();
  ZEVAdapterInfo info = {.displayDeviceName = LR"(\\.\DISPLAY2)", .supportsDX9 = 1};
  ASSERT_EQ(ZEV_OK, m_pDevice->InitFromAdapterInfo(&info));
  // The letters outside ASCII come through only if the adapter's narrow description is widened in
  // the right encoding.
  EXPECT_STREQ(L"Zweite Größe", m_pDevice->GetDescription());
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(nullptr));
  EXPECT_STREQ(L"First", m_pDevice->GetDescription());
  // The first value belongs to the second adapter, the second to Init(nullptr) on the first. They
  // differ only in 0x20 against 0x40, which follows hardwareVertexProcessing.
  EXPECT_THAT(RecordedArguments("CreateDeviceEx", "flags"), ElementsAre(0x826, 0x846));

  const TraceCapture trace;
  // The name is a mere prefix of DISPLAY2, so a comparison that stopped at the shorter length
  // would find an adapter here.
  info = {.displayDeviceName = LR"(\\.\DISPLAY)", .supportsDX9 = 0};
  EXPECT_EQ(ZEV_NOT_SUPPORTED, m_pDevice->InitFromAdapterInfo(&info));
  info.supportsDX9 = 1;
  EXPECT_EQ(ZEV_FAIL, m_pDevice->InitFromAdapterInfo(&info));
  // One message for two refusals: an adapter without DX9 support is turned down silently.
  EXPECT_THAT(trace.Messages(), ElementsAre(EndsWith("GetDeviceCaps() failed")));
}

TEST_F(DeviceDX9, RefusesWorkUntilItHasANativeDevice) {
  // With the native call failing, Init must leave the device as empty as it was before.
  emulator::FailCall("CreateDeviceEx");
  EXPECT_EQ(ZEV_FAIL, m_pDevice->Init(nullptr));
  EXPECT_EQ(nullptr, m_pDevice->GetDX9(ZEV_DX9));

  // A blank record serves as source and destination alike, so the results also show that the
  // missing device is noticed before the arguments are used.
  ZEVSurfaceData data;
  ZEVResourceHolderPtr pHolder;
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &data));
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->AttachInnerSurface(ZEV_SURFACE_UNKNOWN, 0, 0, 0, nullptr, &data));
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->CopySurfaceRegion(&data, 0, 0, &data, 0, 0, 2, 2));
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->MapSurfaceToHost(&data, &data, 0, 0, 2, 2, true, false, pHolder.Receive()));
  EXPECT_EQ(ZEV_NOT_SUPPORTED, m_pDevice->InteropSurface(&data, &data, true, pHolder.Receive()));
  EXPECT_EQ(ZEV_FAIL, m_pDevice->FinishQueue());
}

TEST_F(DeviceDX9, ASecondInitReplacesTheDeviceAndItsPooledSurfaces) {
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(nullptr));
  // Init(nullptr) creates an extended device, so both interface types lead to the same object.
  EXPECT_EQ(m_pDevice->GetDX9(ZEV_DX9), m_pDevice->GetDX9(ZEV_DX9_EX));
  ZEVSurfaceData early;
  ZEVSurfaceData late;
  ASSERT_EQ(ZEV_OK, m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &early));
  ASSERT_EQ(ZEV_OK, m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &late));
  // A released surface goes to the pool and stays alive, so at the next Init one surface is pooled
  // and one is still in use.
  m_pDevice->ReleaseSurface(&early, ZEV_SURFACE_ORIGIN_ALLOCATED);

  const auto pPlain = MakeD3D9Device();
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(pPlain.Get()));
  EXPECT_EQ(pPlain.Get(), m_pDevice->GetDX9(ZEV_DX9));
  // The adopted device is a plain one and has no extended interface to offer.
  EXPECT_EQ(nullptr, m_pDevice->GetDX9(ZEV_DX9_EX));
  EXPECT_EQ(nullptr, m_pDevice->GetDX9(ZEV_DX11_0));
  // Only `late` is left: the second Init destroyed the pooled `early` but could not touch a
  // surface that is still held.
  EXPECT_EQ(1, emulator::LiveObjectCount("IDirect3DSurface9"));
  // `late` belongs to the former device, so its release must destroy it. Pooling it would offer
  // the new device a foreign surface.
  m_pDevice->ReleaseSurface(&late, ZEV_SURFACE_ORIGIN_ALLOCATED);
  EXPECT_EQ(0, emulator::LiveObjectCount("IDirect3DSurface9"));
}

TEST_F(DeviceDX9, AllocatesEvenSizesInTheFormatsThatItHas) {
  constexpr struct {
    ZEV_SURFACE_FORMAT format;
    D3DFORMAT native;
  } kFormats[] = {{ZEV_SURFACE_NV12, kNV12},
                  {ZEV_SURFACE_BGRA, D3DFMT_A8R8G8B8},
                  {ZEV_SURFACE_GRAY8, D3DFMT_A8},
                  {ZEV_SURFACE_U8V8, D3DFMT_A8L8},
                  {ZEV_SURFACE_YUY2, D3DFMT_YUY2}};
  EmulatedSurfaces gpu(Kind::D3D9Ex);
  for (const auto& row : kFormats) {
    // An odd size on purpose: 21 by 11 must become 22 by 12.
    const ZEVSurfaceExPtr pSurface = gpu.Make(row.format, {21, 11});
    const ZEVSurfaceData& data = *pSurface->GetSurfaceData();
    const D3DSURFACE_DESC desc = DescOf(data.native[0]);
    EXPECT_EQ(std::tuple(row.native, 22U, 12U), std::tuple(desc.Format, desc.Width, desc.Height));
    // The pitch is 0 because Direct3D tells it only while a surface is locked.
    EXPECT_EQ(std::tuple(22, 12, 0), std::tuple(data.pPlanesWidth[0], data.pPlanesHeight[0], data.pitch[0]));
    // Both NV12 planes lie in a single native surface, so the two entries are the same pointer.
    // The other formats have one plane and leave the second entry null.
    EXPECT_EQ(row.format == ZEV_SURFACE_NV12 ? data.native[0] : nullptr, data.native[1]);
  }

  // Refused for allocation only. A native I420 surface, for example, can still be attached as
  // ZEV_SURFACE_YUV420P.
  for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_UNKNOWN, ZEV_SURFACE_YV12, ZEV_SURFACE_ARGB, ZEV_SURFACE_RGBA,
                                          ZEV_SURFACE_YUV420P, ZEV_SURFACE_P010, ZEV_SURFACE_RGBA_F16}) {
    ZEVSurfaceData data;
    EXPECT_EQ(ZEV_NOT_SUPPORTED, gpu.Device()->CreateSurface(format, 32, 16, &data)) << format;
  }
}

TEST_F(DeviceDX9, BGRAIsASharedSurfaceOn9ExAndARenderTargetOnAPlainDevice) {
  for (const Kind kind : {Kind::D3D9Ex, Kind::D3D9}) {
    EmulatedSurfaces gpu(kind);
    const ZEVSurfaceExPtr pSurface = gpu.Make(ZEV_SURFACE_BGRA, kSize);
    // Starts at 0 because the result of GetPrivateData is not checked: where no handle is stored,
    // 0 is what remains.
    uint32_t handle = 0;
    DWORD size = sizeof(handle);
    NativeOf<IDirect3DSurface9>(pSurface)->GetPrivateData(ZEVSharedHandleGUID, &handle, &size);
    EXPECT_EQ(kind == Kind::D3D9Ex, handle != 0);
    EXPECT_EQ(kind == Kind::D3D9, DescOf(NativeOf<void>(pSurface)).Usage == D3DUSAGE_RENDERTARGET);
  }
}

TEST_F(DeviceDX9, ANativeRenderTargetIsShareableAndStaysOutOfThePool) {
  EmulatedSurfaces gpu(Kind::D3D9Ex);
  const ZEVDeviceDX9Ptr pDevice(gpu.Device());
  void* pNative = nullptr;
  ASSERT_EQ(ZEV_OK, pDevice->CreateNativeSurface(ZEV_SURFACE_BGRA, 32, 16, true, &pNative));
  EXPECT_EQ(DWORD{D3DUSAGE_RENDERTARGET}, DescOf(pNative).Usage);

  ASSERT_EQ(ZEV_OK, gpu.Context()->InitDX11(nullptr, ZEV_DX11_0));
  // Sharing with Direct3D 11 shows that the surface has a shared handle. The attached wrapper is a
  // temporary, so its reference is gone before the native surface is released below.
  EXPECT_EQ(ZEV_OK, gpu.Attach(pNative)->Interop(ZEV_MEMORY_DX11));
  EXPECT_EQ(ZEV_OK, pDevice->ReleaseNativeSurface(pNative));
  // Zero, where ReleaseSurface would have left the surface alive in the pool.
  EXPECT_EQ(0, emulator::LiveObjectCount("IDirect3DSurface9"));
}

TEST_F(DeviceDX9, AttachesTheSurfacesOfItsOwnDeviceWhoseFormatItKnows) {
  // Wider than what the device allocates: it makes A8R8G8B8, A8 and A8L8 itself, yet accepts
  // X8R8G8B8, L8 and V8U8 under the same ZEV formats.
  constexpr struct {
    D3DFORMAT native;
    ZEV_SURFACE_FORMAT format;
  } kFormats[] = {{D3DFMT_X8R8G8B8, ZEV_SURFACE_BGRA},
                  {D3DFMT_L8, ZEV_SURFACE_GRAY8},
                  {D3DFMT_V8U8, ZEV_SURFACE_U8V8},
                  {kNV12, ZEV_SURFACE_NV12},
                  {D3DFMT_YUY2, ZEV_SURFACE_YUY2},
                  {static_cast<D3DFORMAT>(MAKEFOURCC('I', '4', '2', '0')), ZEV_SURFACE_YUV420P}};
  EmulatedSurfaces gpu(Kind::D3D9Ex);
  IDirect3DDevice9* pNativeDevice = gpu.Context()->GetDX9(ZEV_DX9);
  for (const auto& row : kFormats) {
    // The ComPtr from MakeSurface is a temporary, so after this statement only the attachment
    // keeps the surface alive. Had the previous row's surface been pooled, the count below would
    // be 2.
    const ZEVSurfaceExPtr pSurface = gpu.Attach(MakeSurface(pNativeDevice, row.native).Get());
    EXPECT_EQ(row.format, pSurface->GetFormat());
    EXPECT_EQ(32, pSurface->GetPlaneAt(0)->GetWidth());
    EXPECT_EQ(1, emulator::LiveObjectCount("IDirect3DSurface9")) << "held while attached, and not pooled afterwards";
  }

  ZEVSurfaceData data;
  // Passes no format, size or pitch, so the device has to take them from the surface's
  // description.
  const auto attach = [&](const ComPtr<IDirect3DSurface9>& pSurface) {
    return gpu.Device()->AttachInnerSurface(ZEV_SURFACE_UNKNOWN, 0, 0, 0, pSurface.Get(), &data);
  };
  const TraceCapture trace;
  EXPECT_EQ(ZEV_NOT_SUPPORTED, attach(MakeSurface(pNativeDevice, D3DFMT_R5G6B5)));
  // Checked before the next two refusals, so it speaks only for the unsupported format.
  EXPECT_THAT(trace.Messages(), IsEmpty());
  EXPECT_EQ(ZEV_INVALID_ARG, attach(MakeSurface(MakeD3D9ExDevice().Get(), kNV12)));
  EXPECT_EQ(ZEV_INVALID_POINTER, attach(nullptr));
}

TEST_F(DeviceDX9, OnlyAWholeCopyGoesWithoutRectangles) {
  EmulatedSurfaces gpu(Kind::D3D9Ex);
  const ZEVSurfaceExPtr pSrc = gpu.Make(ZEV_SURFACE_NV12, kSize);
  const ZEVSurfaceExPtr pDst = gpu.Make(ZEV_SURFACE_NV12, kSize);
  emulator::StartRecording();
  // Destination x and y come first, then source x and y. 32 by 16 is the whole surface and needs
  // no rectangle, while the 30 columns of the next call do.
  EXPECT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 32, 16));
  EXPECT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 30, 16));
  EXPECT_THAT(RecordedArguments("StretchRect", "hasSourceRect"), ElementsAre(0, 1));

  emulator::FailCall("StretchRect");
  // Between two surfaces of the default pool a failed StretchRect is reported, not replaced by a
  // copy through the host.
  EXPECT_EQ(ZEV_DIRECTX_FAILED, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 32, 16));
}

// Direct3D copies only between rectangles that do not overlap, and a surface cannot be locked twice.
TEST_F(DeviceDX9, ARegionIsCopiedWithinOneSurface) {
  // With a region of 12 by 6, the first row goes from columns 0-11 to 16-27 and overlaps nothing.
  // The third goes from columns 2-13 and rows 2-7 to columns 6-17 and rows 4-9, which overlap. The
  // two overlapping rows move in opposite horizontal directions, and every coordinate is even to
  // suit NV12's chroma.
  constexpr struct {
    ZEVPoint from;
    ZEVPoint to;
    bool onTheGpu;
  } kCases[] = {{{0, 0}, {16, 8}, true}, {{16, 10}, {2, 0}, true}, {{2, 2}, {6, 4}, false}, {{8, 4}, {4, 4}, false}};
  constexpr ZEVSize kRegion = {12, 6};
  for (const Kind kind : {Kind::D3D9Ex, Kind::D3D9}) {
    EmulatedSurfaces gpu(kind);
    for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_NV12, ZEV_SURFACE_BGRA}) {
      for (const auto& row : kCases) {
        SCOPED_TRACE(testing::PrintToString(kind) + ", format " + std::to_string(format) + ", from x " +
                     std::to_string(row.from.x));
        const ZEVSurfaceExPtr pSurface = gpu.Make(format, kSize);
        Picture expected = gpu.Fill(pSurface, 7);
        // Cut takes its copy before Paste writes, so this is the result of reading the whole
        // source first.
        expected.Paste(expected.Cut(row.from.x, row.from.y, kRegion.width, kRegion.height), row.to.x, row.to.y);
        const int stretches = emulator::CallCount("StretchRect");

        ASSERT_EQ(ZEV_OK, pSurface->CopySurfaceRegion(pSurface, row.to.x, row.to.y, row.from.x, row.from.y,
                                                      kRegion.width, kRegion.height));
        EXPECT_TRUE(SamePixels(expected, gpu.Read(pSurface)));
        // gpu.Read has run by now, so the rows marked false also rely on it not calling
        // StretchRect.
        EXPECT_EQ(row.onTheGpu, emulator::CallCount("StretchRect") > stretches);
      }
    }
  }
}

TEST_F(DeviceDX9, ATextureIsReadByStretchRectOnlyWhereTheCapsOfferIt) {
  for (const bool fromTextures : {false, true}) {
    // Set before gpu makes its device, so that the device sees these caps.
    emulator::SetAdapters({{.stretchRectFromTextures = fromTextures}});
    EmulatedSurfaces gpu(Kind::D3D9Ex);
    IDirect3DDevice9* pNativeDevice = gpu.Context()->GetDX9(ZEV_DX9);
    ComPtr<IDirect3DTexture9> pTexture;
    ASSERT_EQ(S_OK, pNativeDevice->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                 &pTexture, nullptr));
    ComPtr<IDirect3DSurface9> pLevel;
    ASSERT_EQ(S_OK, pTexture->GetSurfaceLevel(0, &pLevel));
    ComPtr<IDirect3DSurface9> pTarget;
    // FALSE makes the target unlockable, so without StretchRect the pixels cannot simply be
    // written into it through a lock.
    ASSERT_EQ(S_OK, pNativeDevice->CreateRenderTarget(32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &pTarget,
                                                      nullptr));
    const ZEVSurfaceExPtr pSrc = gpu.Attach(pLevel.Get());
    const ZEVSurfaceExPtr pDst = gpu.Attach(pTarget.Get());
    const Picture expected = gpu.Fill(pSrc, 3);
    const int stretches = emulator::CallCount("StretchRect");

    // A width and height of 0 ask for the whole surface, which is why the full picture is
    // expected.
    ASSERT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0)) << fromTextures;
    EXPECT_TRUE(SamePixels(expected, gpu.Read(pDst))) << fromTextures;
    EXPECT_EQ(fromTextures, emulator::CallCount("StretchRect") > stretches);
  }
}

// StretchRect takes surfaces of the default pool only; one in system memory is simply locked.
TEST_F(DeviceDX9, ASystemMemorySourceGoesThroughTheHost) {
  EmulatedSurfaces gpu(Kind::D3D9Ex);
  ComPtr<IDirect3DSurface9> pSystem;
  ASSERT_EQ(S_OK, gpu.Context()->GetDX9(ZEV_DX9)->CreateOffscreenPlainSurface(32, 16, D3DFMT_A8R8G8B8,
                                                                              D3DPOOL_SYSTEMMEM, &pSystem, nullptr));
  const ZEVSurfaceExPtr pSrc = gpu.Attach(pSystem.Get());
  const ZEVSurfaceExPtr pDst = gpu.Make(ZEV_SURFACE_BGRA, kSize);
  const Picture expected = gpu.Fill(pSrc, 5);
  const int stretches = emulator::CallCount("StretchRect");

  ASSERT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(expected, gpu.Read(pDst)));
  EXPECT_EQ(stretches, emulator::CallCount("StretchRect"));
}

TEST_F(DeviceDX9, ARenderTargetIsReadBackAndUploadedOnlyWhenNeeded) {
  // On a plain device a BGRA surface is a render target, whose pixels have to travel through a
  // system memory surface.
  EmulatedSurfaces gpu(Kind::D3D9);
  const ZEVSurfaceExPtr pTarget = gpu.Make(ZEV_SURFACE_BGRA, kSize);
  const ZEVSurfaceExPtr pHostSurface = m_host.Make(ZEV_SURFACE_BGRA, kSize);
  // Counts of read-backs and uploads so far. They are compared as absolute numbers, so nothing
  // before the first copy may cause either.
  const auto transfers = [] {
    return std::pair(emulator::CallCount("GetRenderTargetData"), emulator::CallCount("UpdateSurface"));
  };

  // Every pixel is overwritten, so the old content need not be fetched first: one upload, no
  // read-back.
  EXPECT_EQ(ZEV_OK, pHostSurface->CopySurfaceRegion(pTarget, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(std::pair(0, 1), transfers());
  // A source is only read, so there is one read-back and no second upload.
  EXPECT_EQ(ZEV_OK, pTarget->CopySurfaceRegion(pHostSurface, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(std::pair(1, 1), transfers());

  // StretchRect copies nothing out of the default pool, so no other way is left.
  emulator::FailCall("GetRenderTargetData");
  EXPECT_EQ(ZEV_FAIL, pTarget->CopySurfaceRegion(pHostSurface, 0, 0, 0, 0, 0, 0));
}

TEST_F(DeviceDX9, WarnsOfThePooledSurfacesThatDieWithIt) {
  const TraceCapture trace;
  // Temporaries die in reverse order at the end of the statement: the surface goes back to the
  // pool first, then the device is destroyed with that one surface in it.
  EmulatedSurfaces(Kind::D3D9Ex).Make(ZEV_SURFACE_NV12, kSize);
  EXPECT_TRUE(trace.Contains("DX9 device is being destroyed, but has 1 surfaces associated with it."));
}

}  // namespace
}  // namespace zev::test
