/*
 * Runs the Direct3D 11 device against an emulated Direct3D and DXGI, in which a test can choose
 * the adapters, make calls fail and read back which calls were made with which arguments. One
 * fixture starts with a device that has no native one, so its tests call Init themselves; the
 * other starts with a working device and a host one in the same context. Pixel tests fill a
 * surface with a numbered pattern, copy, map or convert it, and compare the pictures. Failures,
 * recordings and call counts belong to the emulator and not to a device, so they are set or
 * restarted just before the step they are meant for.
 */
#include <gmock/gmock.h>

#include <map>
#include <thread>

#include "devices/d3d/emulated_surfaces.h"
#include "devices/d3d11/device_dx11_impl.h"
#include "support/child_process.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

// Even on both sides, as formats with halved chroma need, and large enough for the 16x8 regions
// that are copied to (4, 2) and so end at (20, 10).
constexpr ZEVSize kSize = {32, 16};

// Other modules know the key by its value.
constexpr GUID kSliceKey = {0x28115527, 0xE7C3, 0x4B66, {0x99, 0xD3, 0x4F, 0x2A, 0xE6, 0xB4, 0x7F, 0xAF}};

// A device that has no native one yet.
class NewDeviceDX11 : public DriverTest {
 protected:
  // A constructor cannot use the ASSERT macros, because they return a value-less result from the
  // function, so a failure here is only noted and the test body still runs.
  NewDeviceDX11() { EXPECT_EQ(ZEV_OK, ZEVCreateDeviceDX11(m_host.Context(), m_pDevice.Receive())); }

  // Declared before the device, which is created from its context: members are destroyed in
  // reverse order, so the device lets go first.
  EmulatedSurfaces m_host{Kind::Host};
  ZEVDeviceDX11Ptr m_pDevice;
};

TEST_F(NewDeviceDX11, IsCreatedOnTheAdapterWithThatLuidOrElseTheDefaultOne) {
  // The last two share the low part 7, so a lookup that compared only the low part would stop at
  // "Second".
  emulator::SetAdapters({{.luid = {1, 0}, .description = "First"},
                         {.luid = {7, 1}, .description = "Second"},
                         {.luid = {7, 2}, .description = "Third"}});
  ZEVAdapterInfo info = {.luidLowPart = 7, .luidHighPart = 2};
  ASSERT_EQ(ZEV_OK, m_pDevice->InitFromAdapterInfo(&info));
  EXPECT_STREQ(L"Third", m_pDevice->GetDescription());

  // The pair (8, 2) matches no adapter, and the first of the list is taken instead of an error.
  // The same device object is simply initialised again.
  info.luidLowPart = 8;
  ASSERT_EQ(ZEV_OK, m_pDevice->InitFromAdapterInfo(&info));
  EXPECT_STREQ(L"First", m_pDevice->GetDescription());

  emulator::FailCall("CreateDXGIFactory");
  EXPECT_EQ(ZEV_DIRECTX_FAILED, m_pDevice->InitFromAdapterInfo(&info));
}

TEST_F(NewDeviceDX11, TriesEachWayToCreateADeviceInTurn) {
  TraceCapture trace;
  // Every attempt fails from the first call on, which forces Init through its whole list of
  // fallbacks.
  emulator::FailCall("D3D11CreateDevice", E_FAIL, 1, emulator::kForever);
  EXPECT_EQ(ZEV_FAIL, m_pDevice->Init(nullptr, ZEV_DX11_0));
  // Five calls but only four attempts in the trace: the hardware 11.1 attempt calls twice before
  // it gives up. The two cases below show it, as one failure still ends in an 11.1 device and two
  // failures do not.
  EXPECT_EQ(5, emulator::CallCount("D3D11CreateDevice"));
  EXPECT_THAT(
      trace.Messages(),
      ElementsAre("InitDX11() failed to create HW DX11.1 device ", "InitDX11() failed to create HW DX11 device ",
                  "InitDX11() failed to create SW DX11.1 device ", "InitDX11() failed to create SW DX11 device ",
                  "COM failed, HR = 80004005:InitDX11() failed to create DX11 device"));

  trace.Clear();
  // The failure above has no end, so it must be lifted before a new one is set for the first call
  // alone.
  emulator::StopFailing();
  emulator::FailCall("D3D11CreateDevice");
  EXPECT_EQ(ZEV_OK, m_pDevice->Init(nullptr, ZEV_DX11_0));
  // The second message follows any hardware success, so 11.1 reports both lines, while the plain
  // 11 device of the next case reports only the second.
  EXPECT_THAT(trace.Messages(),
              ElementsAre("InitDX11() created HW DX11.1 device", "InitDX11() created HW DX11 device"));

  trace.Clear();
  emulator::FailCall("D3D11CreateDevice", E_INVALIDARG, 1, 2);  // a run-time without feature level 11.1
  EXPECT_EQ(ZEV_OK, m_pDevice->Init(nullptr, ZEV_DX11_0));
  EXPECT_THAT(trace.Messages(),
              ElementsAre("InitDX11() failed to create HW DX11.1 device ", "InitDX11() created HW DX11 device"));
}

TEST_F(NewDeviceDX11, RefusesWorkUntilItHasANativeDevice) {
  // This getter has no status to return, so a null pointer is the only sign that Init has not
  // succeeded yet.
  EXPECT_EQ(nullptr, m_pDevice->GetDX11(ZEV_DX11_0));

  ZEVSurfaceData data;
  ZEVResourceHolderPtr pHolder;
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &data));
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->CopySurfaceRegion(&data, 0, 0, &data, 0, 0, 2, 2));
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->MapSurfaceToHost(&data, &data, 0, 0, 2, 2, true, false, pHolder.Receive()));
  // The answers are not uniform: interop is "not supported" rather than "not initialized", and
  // flushing without a device below counts as success, since nothing is queued.
  EXPECT_EQ(ZEV_NOT_SUPPORTED, m_pDevice->InteropSurface(&data, &data, true, pHolder.Receive()));
  EXPECT_EQ(ZEV_NOT_INITIALIZED, m_pDevice->FinishQueue());
  EXPECT_EQ(ZEV_OK, m_pDevice->FlushQueue());
}

TEST_F(NewDeviceDX11, AdoptsADeviceAndProtectsItAgainstOtherThreads) {
  const auto pNative = MakeD3D11Device();
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(pNative.Get(), ZEV_DX11_1));
  // A device adopted as 11.1 also answers to 11.0 with the same pointer, but a request for another
  // API gets null.
  EXPECT_EQ(pNative.Get(), m_pDevice->GetDX11(ZEV_DX11_0));
  EXPECT_EQ(pNative.Get(), m_pDevice->GetDX11(ZEV_DX11_1));
  EXPECT_EQ(nullptr, m_pDevice->GetDX11(ZEV_DX9));
  // The immediate context is not thread-safe by itself. Init has to switch this protection on even
  // for a device that the caller made.
  EXPECT_TRUE(ZEVCOMInterfacePtr_T<ID3D10Multithread>(pNative.Get())->GetMultithreadProtected());
}

TEST_F(NewDeviceDX11, Windows61HasNoVersion11Point1) {
  RunInChildProcess(
      [&] {
        // The refused device must not be kept, which the null pointer on the next line shows.
        EXPECT_EQ(ZEV_NOT_SUPPORTED, m_pDevice->Init(MakeD3D11Device().Get(), ZEV_DX11_1));
        EXPECT_EQ(nullptr, m_pDevice->GetDX11(ZEV_DX11_0));

        EXPECT_EQ(ZEV_OK, m_pDevice->Init(nullptr, ZEV_DX11_1)) << "a device of its own is not held to the version";
        EXPECT_NE(nullptr, m_pDevice->GetDX11(ZEV_DX11_0));
        // Init fell back to 11.0, so callers that need 11.1 must check this pointer and not only
        // the result of Init.
        EXPECT_EQ(nullptr, m_pDevice->GetDX11(ZEV_DX11_1));
      },
      Windows::Version61);
}

TEST_F(NewDeviceDX11, OnlyAnotherNativeDeviceEmptiesThePool) {
  const auto pNative = MakeD3D11Device();
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(pNative.Get(), ZEV_DX11_0));
  ZEVSurfaceData data;
  ASSERT_EQ(ZEV_OK, m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &data));
  // An allocated surface goes back to the pool when it is released, so its texture stays alive and
  // can be counted below.
  m_pDevice->ReleaseSurface(&data, ZEV_SURFACE_ORIGIN_ALLOCATED);

  // The same native device again: the pooled texture still belongs to it and is kept. With a null
  // pointer Init makes a device of its own, and textures of the old one would be useless there.
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(pNative.Get(), ZEV_DX11_0));
  EXPECT_EQ(1, emulator::LiveObjectCount("ID3D11Texture2D"));
  ASSERT_EQ(ZEV_OK, m_pDevice->Init(nullptr, ZEV_DX11_0));
  EXPECT_EQ(0, emulator::LiveObjectCount("ID3D11Texture2D"));
}

// A device that lacks the format says so whenever it is asked. Questions that failed only at Init are asked again.
// Init asks about NV12 first and YUY2 second, and each format goes by its own answer.
TEST_F(NewDeviceDX11, AsksForAFourCharacterCodeWhereDxgiLacksTheFormat) {
  constexpr int64_t kNV12 = DXGI_FORMAT_NV12;
  constexpr int64_t kYUY2 = DXGI_FORMAT_YUY2;
  // The first character lands in the lowest byte, so this is 0x3231564E, far above the DXGI format
  // numbers and not to be confused with one.
  constexpr int64_t kCodeNV12 = MAKEFOURCC('N', 'V', '1', '2');
  constexpr int64_t kCodeYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
  const struct {
    const char* name;
    // Counted from 1 over the calls to CheckFormatSupport, so 1 is Init's question about NV12 and
    // 2 the one about YUY2. With two failures from 1 on, both questions at Init fail, and those
    // asked again by CreateSurface are answered.
    int firstFailure;
    int failures;
    std::vector<int64_t> formats;  // of the NV12 texture, then of the YUY2 one
  } cases[] = {
      {"lacks them", 1, emulator::kForever, {kCodeNV12, kCodeYUY2}},
      {"failed to answer once", 1, 2, {kNV12, kYUY2}},
      {"lacks only YUY2", 2, emulator::kForever, {kNV12, kCodeYUY2}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    emulator::FailCall("CheckFormatSupport", E_FAIL, test.firstFailure, test.failures);
    ASSERT_EQ(ZEV_OK, m_pDevice->Init(nullptr, ZEV_DX11_0));
    emulator::StartRecording();
    // Both creations fail in every case, so the results are alike and only the recorded format
    // tells the cases apart. The failure set for CheckFormatSupport stays in force beside this
    // one, which the lasting cases rely on when CreateSurface asks again.
    emulator::FailCall("CreateTexture2D", E_INVALIDARG, 1, 2);
    ZEVSurfaceData data;
    EXPECT_EQ(ZEV_DIRECTX_FAILED, m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &data));
    EXPECT_EQ(ZEV_DIRECTX_FAILED, m_pDevice->CreateSurface(ZEV_SURFACE_YUY2, 32, 16, &data));
    EXPECT_THAT(RecordedArguments("CreateTexture2D", "format"), testing::ElementsAreArray(test.formats));
    emulator::StopFailing();
  }
}

TEST_F(NewDeviceDX11, TimesEachOperationUnderItsName) {
  m_host.Context()->SetPerformanceMonitoring(true);
  // The fixture's device was made before monitoring was turned on, so the test makes another one
  // afterwards.
  const auto pDevice = ZEVMakeObject<ZEVDeviceDX11Impl>(m_host.Context());
  const auto pNative = MakeD3D11Device();
  ASSERT_EQ(ZEV_OK, pDevice->Init(pNative.Get(), ZEV_DX11_0));
  ZEVSurfaceData data;
  const auto pTexture = MakeTexture(pNative.Get(), DXGI_FORMAT_NV12);
  ASSERT_EQ(ZEV_OK, pDevice->AttachInnerSurface(ZEV_SURFACE_UNKNOWN, 0, 0, 0, pTexture.Get(), &data));
  pDevice->ReleaseSurface(&data, ZEV_SURFACE_ORIGIN_ATTACHED);

  ZEVPerformanceCounter* pCounter = pDevice->GetCounterCPU();
  std::map<std::string, uint64_t> calls;
  // Counters without a call are collected too, so the comparison below fails for any additional
  // counter, not only for a wrong number.
  for (int32_t id = 0; id < pCounter->GetCounterCount(); ++id)
    calls[pCounter->GetCounterName(id)] = pCounter->GetTotalCalls(id);
  // The single Init above counts as two, and attaching is counted under AdjustInnerSurface.
  EXPECT_EQ((std::map<std::string, uint64_t>{{"Init", 2}, {"AdjustInnerSurface", 1}, {"ReleaseSurface", 1}}), calls);
}

class DeviceDX11 : public DriverTest {
 protected:
  // Borrowed from the context without a reference being handed over, so it is good only as long as
  // m_gpu lives.
  ID3D11Device* Native() const { return m_gpu.Context()->GetDX11(ZEV_DX11_0); }

  // Attaches slice `m_gpu.slice` of a new array of four.
  ZEVSurfaceExPtr AttachSlice(D3D11_USAGE usage) {
    // Direct3D accepts no bind flags on a staging texture and no CPU access on a default one, so
    // the two usages need opposite settings.
    const auto pArray = MakeTexture(Native(), DXGI_FORMAT_NV12, [&](D3D11_TEXTURE2D_DESC& desc) {
      desc.ArraySize = 4;
      desc.Usage = usage;
      desc.BindFlags = usage == D3D11_USAGE_STAGING ? 0 : D3D11_BIND_DECODER;
      desc.CPUAccessFlags = usage == D3D11_USAGE_STAGING ? D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE : 0;
    });
    // The index travels as four bytes of private data on the texture itself, so m_gpu.slice must
    // be set before this call. Changing it later does not change a texture that is already
    // attached.
    EXPECT_EQ(S_OK, pArray->SetPrivateData(kSliceKey, 4, &m_gpu.slice));
    return m_gpu.Attach(pArray.Get());
  }

  EmulatedSurfaces m_gpu{Kind::D3D11};
  // Shares the context of m_gpu, so that surfaces can be copied and converted between the two, and
  // must therefore be declared after it.
  EmulatedSurfaces m_host{Kind::Host, m_gpu.Context()};
};

TEST_F(DeviceDX11, AllocatesSharedTexturesOfEvenSizeAndAttachesThemAsTheSameFormat) {
  constexpr struct {
    ZEV_SURFACE_FORMAT format;
    // Raw Direct3D values, compared with the texture's description as they are. The two 8-bit
    // formats with four channels have other bind flags than the rest.
    uint32_t native;
    UINT bindFlags;
  } kFormats[] = {
      {ZEV_SURFACE_NV12, 103, 0x88}, {ZEV_SURFACE_BGRA, 87, 0x28},     {ZEV_SURFACE_RGBA, 28, 0x28},
      {ZEV_SURFACE_GRAY8, 61, 0x88}, {ZEV_SURFACE_U8V8, 49, 0x88},     {ZEV_SURFACE_YUY2, 107, 0x88},
      {ZEV_SURFACE_P010, 104, 0x88}, {ZEV_SURFACE_RGBA_F16, 10, 0x88},
  };
  for (const auto& row : kFormats) {
    SCOPED_TRACE(row.format);
    // Odd on both sides: 21x11 has to become a texture of 22x12.
    const ZEVSurfaceExPtr pSurface = m_gpu.Make(row.format, {21, 11});
    ASSERT_TRUE(pSurface);
    D3D11_TEXTURE2D_DESC desc = {};
    NativeOf<ID3D11Texture2D>(pSurface)->GetDesc(&desc);
    EXPECT_EQ(std::tuple(row.native, 22U, 12U, row.bindFlags, UINT{D3D11_RESOURCE_MISC_SHARED}),
              std::tuple(static_cast<uint32_t>(desc.Format), desc.Width, desc.Height, desc.BindFlags, desc.MiscFlags));
    // Only the native pointer is passed, so the format must be found from the texture alone and
    // lead back to the one that was asked for.
    EXPECT_EQ(row.format, m_gpu.Attach(NativeOf<void>(pSurface))->GetFormat());
  }
  EXPECT_EQ(11, m_gpu.Make(ZEV_SURFACE_BGRA, {21, 11})->GetPlaneAt(0)->GetVPitch()) << "the size that was asked for";

  ZEVSurfaceData data;
  // These have no native counterpart and are refused before a texture is tried. YUV420P below does
  // have one, so it gets as far as CreateTexture2D and fails there with another code.
  for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_UNKNOWN, ZEV_SURFACE_YV12, ZEV_SURFACE_ARGB}) {
    EXPECT_EQ(ZEV_NOT_SUPPORTED, m_gpu.Device()->CreateSurface(format, 32, 16, &data)) << format;
  }
  emulator::StartRecording();
  EXPECT_EQ(ZEV_DIRECTX_FAILED, m_gpu.Device()->CreateSurface(ZEV_SURFACE_YUV420P, 32, 16, &data));
  EXPECT_THAT(RecordedArguments("CreateTexture2D", "format"), ElementsAre(MAKEFOURCC('I', '4', '2', '0')))
      << "a code that DXGI does not have";
}

TEST_F(DeviceDX11, AttachesNoTextureOfAnotherDeviceOrAnUnknownFormat) {
  ZEVSurfaceData data;
  const auto attach = [&](const ComPtr<ID3D11Texture2D>& pTexture) {
    return m_gpu.Device()->AttachInnerSurface(ZEV_SURFACE_UNKNOWN, 0, 0, 0, pTexture.Get(), &data);
  };
  const TraceCapture trace;
  // The device is the right one and only the format is unknown, which is refused without a trace
  // message.
  EXPECT_EQ(ZEV_NOT_SUPPORTED, attach(MakeTexture(Native(), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)));
  EXPECT_THAT(trace.Messages(), IsEmpty());
  // The format is fine here, so the refusal and its message can only come from the foreign device.
  EXPECT_EQ(ZEV_NOT_SUPPORTED, attach(MakeTexture(MakeD3D11Device().Get(), DXGI_FORMAT_NV12)));
  EXPECT_THAT(trace.Messages(), ElementsAre(EndsWith("Invalid surface device")));
  EXPECT_EQ(ZEV_INVALID_POINTER, attach(nullptr));
}

TEST_F(DeviceDX11, CopiesAndMappingsUseTheSliceThatTheTextureNames) {
  for (const D3D11_USAGE usage : {D3D11_USAGE_DEFAULT, D3D11_USAGE_STAGING}) {
    for (const Kind otherKind : {Kind::Host, Kind::D3D11}) {
      SCOPED_TRACE(testing::Message() << "usage " << usage << ", " << testing::PrintToString(otherKind));
      EmulatedSurfaces other(otherKind, m_gpu.Context());
      const ZEVSurfaceExPtr pOther = other.Make(ZEV_SURFACE_NV12, kSize);
      m_gpu.slice = 3;
      const ZEVSurfaceExPtr pSlice = AttachSlice(usage);
      // Taken after both surfaces exist, so that the difference counts only the textures that the
      // copies create.
      const int texturesCreated = emulator::CallCount("CreateTexture2D");

      const Picture fromSlice = m_gpu.Fill(pSlice, 1);
      // The receiver is the source. The target position comes first, then the source position, and
      // a width and height of zero mean the whole surface.
      EXPECT_EQ(ZEV_OK, pSlice->CopySurfaceRegion(pOther, 0, 0, 0, 0, 0, 0));
      EXPECT_TRUE(SamePixels(fromSlice, other.ReadVisible(pOther)));

      // A different pattern for the way back, because with the first one a copy that did nothing
      // would pass.
      other.Fill(pOther, 2);
      EXPECT_EQ(ZEV_OK, pOther->CopySurfaceRegion(pSlice, 0, 0, 0, 0, 0, 0));
      EXPECT_TRUE(SamePixels(other.ReadVisible(pOther), m_gpu.Read(pSlice)));

      // A default texture cannot be mapped by the CPU, so each of the two copies to or from the
      // host needs one texture in between. Staging textures are mapped directly, and two textures
      // are copied by Direct3D itself.
      const bool throughCopies = usage == D3D11_USAGE_DEFAULT && otherKind == Kind::Host;
      EXPECT_EQ(throughCopies ? 2 : 0, emulator::CallCount("CreateTexture2D") - texturesCreated);
    }
  }

  // The array has slices 0 to 3, so 4 is the first index out of range. Attaching still yields a
  // surface, and the error appears when the slice is used.
  m_gpu.slice = 4;
  EXPECT_EQ(ZEV_INVALID_ARG, AttachSlice(D3D11_USAGE_DEFAULT)->Convert(ZEV_MEMORY_HOST));
}

TEST_F(DeviceDX11, AMappingCopiesOnlyInTheDirectionsThatWereAskedFor) {
  // Reading needs a staging texture. For writing alone a dynamic one will do, and discarding its
  // old content is harmless because no one asked to see it.
  constexpr struct {
    bool read;
    bool write;
    D3D11_USAGE usage;
    D3D11_MAP mapType;
  } kAccesses[] = {{true, true, D3D11_USAGE_STAGING, D3D11_MAP_READ_WRITE},
                   {true, false, D3D11_USAGE_STAGING, D3D11_MAP_READ},
                   {false, true, D3D11_USAGE_DYNAMIC, D3D11_MAP_WRITE_DISCARD}};
  const ZEVSurfaceExPtr pSurface = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  for (const auto& access : kAccesses) {
    emulator::StartRecording();
    ZEVSurfaceData view;
    ZEVResourceHolderPtr pHolder;
    ASSERT_EQ(ZEV_OK, m_gpu.Device()->MapSurfaceToHost(pSurface->GetSurfaceData(), &view, 0, 0, 32, 16, access.read,
                                                       access.write, pHolder.Receive()));
    EXPECT_THAT(RecordedArguments("CreateTexture2D", "usage"), ElementsAre(access.usage));
    EXPECT_THAT(RecordedArguments("Map", "type"), ElementsAre(access.mapType));
    // The copy out of the surface happens while mapping, and only if reading was asked for.
    EXPECT_EQ(access.read, emulator::RecordedCalls("CopySubresourceRegion").size() == 1);

    emulator::StartRecording();
    // Letting go of the holder is what writes the pixels back, so until then the surface keeps its
    // old content.
    pHolder.Release();
    EXPECT_EQ(access.write, emulator::RecordedCalls("CopySubresourceRegion").size() == 1);
  }
}

// Direct3D would drop these without a word.
TEST_F(DeviceDX11, CopiesThatDirect3DCannotDoGoThroughTheHost) {
  // BGRX and BGRA belong to different format families, and Direct3D copies only within one, even
  // though the bytes are laid out alike.
  const ZEVSurfaceExPtr pBGRX = m_gpu.Attach(MakeTexture(Native(), DXGI_FORMAT_B8G8R8X8_UNORM).Get());
  const ZEVSurfaceExPtr pBGRA = m_gpu.Make(ZEV_SURFACE_BGRA, kSize);
  const Picture pixels = m_gpu.Fill(pBGRX, 1);
  EXPECT_EQ(ZEV_OK, pBGRX->CopySurfaceRegion(pBGRA, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(pixels, m_gpu.Read(pBGRA)));

  // Source and target are the same subresource and overlap: columns 0 to 15 go to 4 to 19, rows 0
  // to 7 to 2 to 9. The result is compared with the picture from before, so pixels that were
  // overwritten before they were read would show.
  EXPECT_EQ(ZEV_OK, pBGRA->CopySurfaceRegion(pBGRA, 4, 2, 0, 0, 16, 8));
  EXPECT_TRUE(SamePixels(pixels.Cut(0, 0, 16, 8), m_gpu.Read(pBGRA).Cut(4, 2, 16, 8)));
}

// A device allocates YUY2 in whole pairs of pixels, and the last pair of an odd width holds a visible pixel's V,
// which a whole copy carries along.
TEST_F(DeviceDX11, ACopyOverAWholeOddWidthYuy2SurfaceCarriesTheVOfItsLastPixel) {
  constexpr ZEVSize kOdd = {33, 4};
  // 2 * 33 + 1 = 67. The last pair takes bytes 64 to 67 as Y, U, Y, V; the second Y belongs to the
  // invisible pixel 33, but the V also colours pixel 32.
  constexpr size_t kLastV = 2 * kOdd.width + 1;  // the fourth byte of the pair (32, 33)
  constexpr uint8_t kOldV = 0x5A;
  const ZEVSurfaceExPtr pHostSurface = m_host.Make(ZEV_SURFACE_YUY2, kOdd);
  const ZEVSurfaceExPtr pSurface = m_gpu.Make(ZEV_SURFACE_YUY2, kOdd);
  m_host.Fill(pHostSurface, 1);
  // Direct access to the texture's memory, because a comparison of the visible pixels does not
  // reach this byte.
  const emulator::Plane plane = emulator::MemoryOf(NativeOf<IUnknown>(pSurface))->planes[0];
  for (uint32_t row = 0; row < plane.height; ++row) plane.data[row * plane.pitch + kLastV] = kOldV;

  ASSERT_EQ(ZEV_OK, pHostSurface->CopySurfaceRegion(pSurface, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(m_host.ReadVisible(pHostSurface), m_gpu.ReadVisible(pSurface)));
  const ZEVSurfaceData& host = *pHostSurface->GetSurfaceData();
  for (int32_t row = 0; row < kOdd.height; ++row) {
    const uint8_t hostV = static_cast<const uint8_t*>(host.native[0])[row * host.pitch[0] + kLastV];
    // If the pattern happened to hold the old value, the check below would pass without any copy.
    ASSERT_NE(kOldV, hostV) << "the pattern must differ from the old byte";
    EXPECT_EQ(hostV, plane.data[row * plane.pitch + kLastV]) << "row " << row;
  }
}

// Direct3D copies between two subresources only, and one cannot be mapped twice.
TEST_F(DeviceDX11, ARegionIsCopiedWithinOneSurfaceOfEitherUsage) {
  for (const D3D11_USAGE usage : {D3D11_USAGE_DEFAULT, D3D11_USAGE_STAGING}) {
    SCOPED_TRACE(testing::Message() << "usage " << usage);
    const ZEVSurfaceExPtr pSurface = AttachSlice(usage);
    Picture expected = m_gpu.Fill(pSurface, 1);
    // Cut takes the region out before Paste writes, so the expected picture is that of a copy
    // through a separate buffer.
    expected.Paste(expected.Cut(0, 0, 16, 8), 4, 2);  // overlapping
    ASSERT_EQ(ZEV_OK, pSurface->CopySurfaceRegion(pSurface, 4, 2, 0, 0, 16, 8));
    EXPECT_TRUE(SamePixels(expected, m_gpu.Read(pSurface)));
  }
}

// A dynamic texture takes its pixels from the CPU alone, and only all of them at once.
TEST_F(DeviceDX11, ADynamicTextureIsWrittenOnlyWholeAndByMapping) {
  const ZEVSurfaceExPtr pDynamic = m_gpu.Attach(MakeTexture(Native(), DXGI_FORMAT_B8G8R8A8_UNORM, [](auto& desc) {
                                                  desc.Usage = D3D11_USAGE_DYNAMIC;
                                                  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
                                                }).Get());
  const ZEVSurfaceExPtr pSource = m_gpu.Make(ZEV_SURFACE_BGRA, kSize);
  const Picture expected = m_gpu.Fill(pSource, 1);
  // All pixels are replaced, so one mapping that discards the old ones is enough. The part copy
  // below would have to keep the pixels around it, which such a mapping loses.
  EXPECT_EQ(ZEV_OK, pSource->CopySurfaceRegion(pDynamic, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(expected, m_gpu.Read(pDynamic)));
  EXPECT_EQ(ZEV_NOT_SUPPORTED, pSource->CopySurfaceRegion(pDynamic, 2, 2, 0, 0, 8, 8)) << "it cannot be read back";
}

// Direct3D leaves binding and sharing NV12, YUY2 and P010 to the driver, and a dynamic texture is a shader resource.
TEST_F(NewDeviceDX11, WithoutTheDriversVideoExtrasItAllocatesNoVideoSurfaceButStillMapsOne) {
  // Takes away one ability per round and leaves the others at their defaults, so each of them
  // alone must be enough to stop the allocation.
  for (bool emulator::Adapter::*offer : {&emulator::Adapter::videoShaderResources,
                                         &emulator::Adapter::videoUnorderedAccess, &emulator::Adapter::videoSharing}) {
    emulator::Adapter adapter;
    adapter.*offer = false;
    // Must come before the native device is made, which is created on the adapter that is set at
    // that moment.
    emulator::SetAdapters({adapter});
    const auto pNative = MakeD3D11Device();
    ASSERT_EQ(ZEV_OK, m_pDevice->Init(pNative.Get(), ZEV_DX11_0));
    for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_NV12, ZEV_SURFACE_YUY2, ZEV_SURFACE_P010}) {
      ZEVSurfaceData data;
      EXPECT_EQ(ZEV_DIRECTX_FAILED, m_pDevice->CreateSurface(format, 32, 16, &data)) << format;
    }

    // Bound for decoding only, so the target itself needs none of the three extras.
    const auto pTarget =
        MakeTexture(pNative.Get(), DXGI_FORMAT_NV12, [](auto& desc) { desc.BindFlags = D3D11_BIND_DECODER; });
    ZEVSurfaceData data;
    ASSERT_EQ(ZEV_OK, m_pDevice->AttachInnerSurface(ZEV_SURFACE_UNKNOWN, 0, 0, 0, pTarget.Get(), &data));
    ZEVSurfaceData view;
    ZEVResourceHolderPtr pHolder;
    // Writing alone is the access that otherwise takes a dynamic texture, so the mapping must also
    // succeed where the driver does not offer NV12 as a shader resource.
    EXPECT_EQ(ZEV_OK, m_pDevice->MapSurfaceToHost(&data, &view, 0, 0, 32, 16, false, true, pHolder.Receive()));
    // Before the surface is released, because this is when the written pixels are copied into it.
    pHolder.Release();
    m_pDevice->ReleaseSurface(&data, ZEV_SURFACE_ORIGIN_ATTACHED);
  }
}

TEST_F(DeviceDX11, ThreadsShareTheDeviceWithoutSharingASurface) {
  // Fewer than the four threads, to put the pool under pressure while surfaces come and go.
  m_gpu.Device()->SetSurfacePoolLimit(2);
  std::vector<std::thread> threads;
  for (uint32_t thread = 0; thread < 4; ++thread) {
    // The number is captured by value, since the loop changes its variable while the thread is
    // already running.
    threads.emplace_back([&, thread] {
      for (uint32_t round = 1; round <= 50; ++round) {
        const ZEVSurfaceExPtr pSurface = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
        // No two fills share a pattern: thread 0 uses 1 to 50, thread 1 uses 101 to 150, and so
        // on, so pixels from another thread or an earlier round show up as a difference.
        const Picture expected = m_gpu.Fill(pSurface, 100 * thread + round);
        // Converts the surface in place, which is why the host side reads the same object next. A
        // failed assertion leaves only this thread's function, and the others carry on.
        ASSERT_EQ(ZEV_OK, pSurface->Convert(ZEV_MEMORY_HOST));
        ASSERT_TRUE(SamePixels(expected, m_host.ReadVisible(pSurface)));
      }
    });
  }
  // The threads use the fixture and this function's variables by reference, and destroying a
  // thread that was not joined ends the program.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace zev::test
