// Pixels on their way between host memory, Direct3D 9 and Direct3D 11.
#include <gmock/gmock.h>

#include <climits>
#include <tuple>

#include "devices/d3d/emulated_surfaces.h"
#include "zev/device_dx11.h"

namespace zev::test {
namespace {

using testing::Combine;
using testing::ElementsAre;
using testing::Values;

// Even on both sides, so 4:2:0 and 4:2:2 chroma come out whole, and equal to what MakeTexture
// makes by default.
constexpr ZEVSize kSize = {32, 16};

using Route = std::tuple<Kind, Kind, ZEV_SURFACE_FORMAT>;

class Exchange : public DriverTest, public testing::WithParamInterface<Route> {
 protected:
  // One context has room for one Direct3D 9 device.
  bool CanShareContext() const {
    const auto is9 = [](Kind kind) { return kind == Kind::D3D9 || kind == Kind::D3D9Ex; };
    // D3D9 to D3D9 may share, being one and the same device, and so may D3D9 and D3D11. D3D9 with
    // D3D9Ex may not.
    return m_fromKind == m_toKind || !is9(m_fromKind) || !is9(m_toKind);
  }

  const Kind m_fromKind = std::get<0>(GetParam());
  const Kind m_toKind = std::get<1>(GetParam());
  const ZEV_SURFACE_FORMAT m_format = std::get<2>(GetParam());
  // Members are initialized in the order of declaration: the kinds must come before the sources,
  // and m_from before m_to, which borrows its context.
  EmulatedSurfaces m_from{m_fromKind};
  EmulatedSurfaces m_to{m_toKind, CanShareContext() ? m_from.Context() : nullptr};
};

// With completion deferred, a copy that returns before the GPU has done it shows the old pixels.
TEST_P(Exchange, RegionsArriveExactlyAndLeaveTheRestAlone) {
  emulator::DeferCompletion(2);
  ExpectCopiesArriveExactly(m_from, m_to, m_format);

  // For equal kinds m_to found the device of m_from in the shared context, so the run above stayed
  // on one device. A source without a given context brings a second one.
  if (m_fromKind != m_toKind) return;
  SCOPED_TRACE("to a second device of the same kind");
  EmulatedSurfaces second(m_toKind);
  ExpectCopiesArriveExactly(m_from, second, m_format);
}

TEST_P(Exchange, DuplicateAndConvertKeepTheCropAndItsPixels) {
  // Duplicate and Convert are told a memory type and no device, so a route has meaning here just
  // when both kinds live in one context.
  if (!CanShareContext()) return;
  const ZEVSurfaceExPtr pSurface = m_from.Make(m_format, {37, 21});
  // The crop spans 4 to 35 and 2 to 19: it starts on even pixels and ends on odd ones, in the
  // middle of a chroma block.
  ASSERT_EQ(ZEV_OK, pSurface->SetCrop(4, 2, 31, 17));
  m_from.Fill(pSurface, 1);
  // Must be read before Convert, which changes the memory of this very surface.
  const Picture expected = m_from.ReadVisible(pSurface);

  ZEVDataPtr pData;
  ASSERT_EQ(ZEV_OK, pSurface->Duplicate(m_to.Type(), pData.Receive()));
  ASSERT_EQ(ZEV_OK, pSurface->Convert(m_to.Type()));

  // By now both are of the target type: the duplicate was made so, and the original was converted
  // in place. That is why m_to reads the two of them.
  for (const ZEVSurfaceExPtr& pResult : {ZEVSurfaceExPtr(pData), pSurface}) {
    EXPECT_EQ(m_to.Type(), pResult->GetMemoryType());
    EXPECT_EQ(4, pResult->GetPlaneAt(0)->GetOffsetX());
    EXPECT_TRUE(SamePixels(expected, m_to.ReadVisible(pResult)));
  }
}

// The components of one pixel, as GetPixel reads them.
std::vector<uint32_t> PixelOf(ZEVSurfaceEx* pSurface, int32_t x, int32_t y) {
  std::vector<uint32_t> values(4);
  std::vector<int32_t> ids(4);
  // Goes in as the room in both arrays and comes back as the number of components, to which the
  // result is cut so that comparisons ignore unused entries.
  uint32_t count = 4;
  EXPECT_EQ(ZEV_OK, pSurface->GetPixel(x, y, values.data(), ids.data(), &count));
  values.resize(count);
  return values;
}

// The last pixels of an odd size share their chroma with pixels outside the surface: in YUY2 the last pair holds a
// visible pixel's V, which a whole copy carries along.
TEST_P(Exchange, AWholeCopyOfAnOddSizeHasEveryPixelOfTheSource) {
  constexpr ZEVSize kOdd = {33, 5};
  const ZEVSurfaceExPtr pSrc = m_from.Make(m_format, kOdd);
  const ZEVSurfaceExPtr pDst = m_to.Make(m_format, kOdd);
  m_from.Fill(pSrc, 1);
  m_to.Fill(pDst, 2);
  // A zero size at zero origins asks for the whole visible surface.
  ASSERT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0));
  for (int32_t y = 0; y < kOdd.height; ++y) {
    // Columns 0, 31 and 32: 31 closes the last complete pair, and 32 is the lone pixel whose
    // partner lies outside.
    for (const int32_t x : {0, kOdd.width - 2, kOdd.width - 1}) {
      EXPECT_EQ(PixelOf(pSrc, x, y), PixelOf(pDst, x, y)) << "pixel " << x << ", " << y;
    }
  }
}

// Whichever driver call fails, the copy either finds another way or says so.
TEST_P(Exchange, NoFailedDriverCallPassesForSuccess) {
  const ZEVSurfaceExPtr pSrc = m_from.Make(m_format, kSize);
  const ZEVSurfaceExPtr pDst = m_to.Make(m_format, kSize);
  // Fails the first driver call of the copy, then the second, and so on, until a copy gets by with
  // fewer than nth calls. If an undisturbed copy makes five calls, the sixth round meets no
  // failure and ends the loop.
  for (int nth = 1;; ++nth) {
    // Round 1 uses seeds 2 and 3, round 2 uses 4 and 5: none comes twice, so pixels left by an
    // earlier round cannot pass for a fresh copy.
    m_from.Fill(pSrc, 2 * nth);
    m_to.Fill(pDst, 2 * nth + 1);
    // The list of failed calls grows over the whole test, so this round's failure shows as a
    // change in its length.
    const size_t failedBefore = emulator::FailedCalls().size();
    emulator::FailCall(emulator::kAnyCall, E_FAIL, nth);
    const ZEV_RESULT result = pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0);
    const std::vector<std::string> failed = emulator::FailedCalls();
    // Comes before the surfaces are read, so that a failure still waiting for its call cannot hit
    // anything but the copy.
    emulator::StopFailing();

    if (failed.size() == failedBefore) {
      EXPECT_EQ(ZEV_OK, result);
      break;
    }
    // An error is an acceptable answer, and then the destination's pixels do not matter. Success
    // is believed only if they match.
    if (result == ZEV_OK) {
      EXPECT_TRUE(SamePixels(m_from.ReadVisible(pSrc), m_to.ReadVisible(pDst))) << failed.back();
    }
  }
}

std::string NameOfRoute(const testing::TestParamInfo<Route>& info) {
  const auto [from, to, format] = info.param;
  // Any other format would be named BGRA. One added to the list below needs a name here, since
  // GoogleTest wants the names within a suite to be unique.
  const char* formatName = format == ZEV_SURFACE_NV12 ? "NV12" : format == ZEV_SURFACE_YUY2 ? "YUY2" : "BGRA";
  return testing::PrintToString(from) + "To" + testing::PrintToString(to) + formatName;
}

const auto kAllKinds = Values(Kind::Host, Kind::D3D9, Kind::D3D9Ex, Kind::D3D11);
// Gives 4 x 4 x 3 = 48 routes for each test, with names such as HostToD3D9ExNV12.
INSTANTIATE_TEST_SUITE_P(, Exchange,
                         Combine(kAllKinds, kAllKinds, Values(ZEV_SURFACE_NV12, ZEV_SURFACE_YUY2, ZEV_SURFACE_BGRA)),
                         NameOfRoute);

// A context with Direct3D 9Ex and Direct3D 11, which can open each other's surfaces.
class Interop : public DriverTest {
 protected:
  ComPtr<ID3D11Texture2D> MakeUnsharedTexture() {
    return MakeTexture(m_dx11.Context()->GetDX11(ZEV_DX11_0), DXGI_FORMAT_B8G8R8A8_UNORM);
  }

  // Declared first, because m_dx11 joins its context and adds the second device there.
  EmulatedSurfaces m_dx9{Kind::D3D9Ex};
  EmulatedSurfaces m_dx11{Kind::D3D11, m_dx9.Context()};
  CountingSurfaceObserver m_observer;
};

// The run-times promise the two each other's surfaces in a few RGB formats only; the others travel through the host.
TEST_F(Interop, OnlyBgraSurfacesAreSharedAndTheOthersNeverTried) {
  const auto copyBothWays = [&](ZEV_SURFACE_FORMAT format) {
    const ZEVSurfaceExPtr pSurface9 = m_dx9.Make(format, kSize);
    const ZEVSurfaceExPtr pSurface11 = m_dx11.Make(format, kSize);
    // The counters run on through the test, so the lambda answers the difference that the two
    // copies make. Map is the Direct3D 11 way into host memory and LockRect the Direct3D 9 one.
    const int hostCopies = emulator::CallCount("Map") + emulator::CallCount("LockRect");
    EXPECT_EQ(ZEV_OK, pSurface9->CopySurfaceRegion(pSurface11, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(ZEV_OK, pSurface11->CopySurfaceRegion(pSurface9, 0, 0, 0, 0, 0, 0));
    return emulator::CallCount("Map") + emulator::CallCount("LockRect") - hostCopies;
  };
  // No mapping at all means that the pixels stayed on the GPU in both directions.
  EXPECT_EQ(0, copyBothWays(ZEV_SURFACE_BGRA));

  for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_NV12, ZEV_SURFACE_YUY2, ZEV_SURFACE_GRAY8, ZEV_SURFACE_U8V8}) {
    SCOPED_TRACE(format);
    // These are the calls by which either device opens the other's surface: OpenSharedResource on
    // Direct3D 11, and CreateTexture with a shared handle on Direct3D 9Ex.
    const int opened = emulator::CallCount("OpenSharedResource") + emulator::CallCount("CreateTexture");
    // Two for each direction, one at either end of the trip through the host.
    EXPECT_EQ(4, copyBothWays(format));
    EXPECT_EQ(ZEV_NOT_SUPPORTED, m_dx9.Make(format, kSize)->Interop(ZEV_MEMORY_DX11));
    EXPECT_EQ(ZEV_NOT_SUPPORTED, m_dx11.Make(format, kSize)->Interop(ZEV_MEMORY_DX9));
    // Unchanged, so the formats were turned down before the driver was asked.
    EXPECT_EQ(opened, emulator::CallCount("OpenSharedResource") + emulator::CallCount("CreateTexture"));
  }
}

// GRAY8 is A8 on one device and R8 on the other, and U8V8 is A8L8 and R8G8.
TEST_F(Interop, FormatsThatTheTwoDevicesAllocateDifferentlyStillArrive) {
  for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_GRAY8, ZEV_SURFACE_U8V8}) {
    for (const auto& [from, to] : {std::pair(&m_dx9, &m_dx11), std::pair(&m_dx11, &m_dx9)}) {
      const ZEVSurfaceExPtr pSrc = from->Make(format, kSize);
      const ZEVSurfaceExPtr pDst = to->Make(format, kSize);
      // The destination starts with a pattern of another seed, so a copy that does nothing is
      // noticed.
      to->Fill(pDst, 1);
      const Picture expected = from->Fill(pSrc, 2);
      EXPECT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0));
      EXPECT_TRUE(SamePixels(expected, to->Read(pDst))) << format << " to " << to->Type();
    }
  }
}

TEST_F(Interop, AViewIsTheSameMemoryAndGoingBackRestoresTheHome) {
  for (const auto& [home, away] : {std::pair(&m_dx9, &m_dx11), std::pair(&m_dx11, &m_dx9)}) {
    const ZEVSurfaceExPtr pSurface = home->Make(ZEV_SURFACE_BGRA, kSize);
    const IUnknown* pHome = NativeOf<IUnknown>(pSurface);
    // Taken once the surface exists and before the view does, so that the comparison at the end
    // finds anything the view leaves behind.
    const std::map<std::string, int> objectsAtHome = emulator::LiveObjects();

    ASSERT_EQ(ZEV_OK, pSurface->Interop(away->Type()));
    EXPECT_EQ(away->Type(), pSurface->GetMemoryType());
    // Written through one device and read below through the other, with no copy between: equal
    // pixels show that both see the same memory.
    const Picture written = away->Fill(pSurface, 1);

    ASSERT_EQ(ZEV_OK, pSurface->Interop(home->Type()));
    // The very object from before, not an equal one.
    EXPECT_EQ(pHome, NativeOf<IUnknown>(pSurface));
    EXPECT_TRUE(SamePixels(written, home->Read(pSurface)));
    EXPECT_EQ(objectsAtHome, emulator::LiveObjects());
  }
}

TEST_F(Interop, WhatTheHostWritesThroughAViewHasArrivedWhenTheCopyReturns) {
  // Work now counts as unfinished for the first polls, so a copy that returned without waiting
  // would leave the old pixels to be read.
  emulator::DeferCompletion(2);
  EmulatedSurfaces host(Kind::Host, m_dx9.Context());
  const ZEVSurfaceExPtr pHostSurface = host.Make(ZEV_SURFACE_BGRA, kSize);
  const Picture expected = FillSurface(pHostSurface, 1);
  const ZEVSurfaceExPtr pSurface = m_dx11.Make(ZEV_SURFACE_BGRA, kSize);

  // The surface belongs to Direct3D 11 but receives the host's pixels through its Direct3D 9 view,
  // and is switched back before it is read.
  ASSERT_EQ(ZEV_OK, pSurface->Interop(ZEV_MEMORY_DX9));
  EXPECT_EQ(ZEV_OK, pHostSurface->CopySurfaceRegion(pSurface, 0, 0, 0, 0, 0, 0));
  ASSERT_EQ(ZEV_OK, pSurface->Interop(ZEV_MEMORY_DX11));
  EXPECT_TRUE(SamePixels(expected, ReadSurface(pSurface)));
}

// As when a decoder has only just queued its frame.
TEST_F(Interop, WorkQueuedOnTheSourceDeviceComesBeforeTheCopy) {
  emulator::DeferCompletion(2);
  const ZEVSurfaceExPtr pFrame9 = m_dx9.Make(ZEV_SURFACE_BGRA, kSize);
  const ZEVSurfaceExPtr pOutput9 = m_dx9.Make(ZEV_SURFACE_BGRA, kSize);
  const ZEVSurfaceExPtr pFrame11 = m_dx11.Make(ZEV_SURFACE_BGRA, kSize);
  const ZEVSurfaceExPtr pOutput11 = m_dx11.Make(ZEV_SURFACE_BGRA, kSize);

  const Picture frame9 = m_dx9.Fill(pFrame9, 1);
  // Queues a blit and does not wait for it. The copy that follows on the framework's side has to
  // let it finish first, or it would carry the output's older pixels.
  ASSERT_EQ(S_OK, m_dx9.Context()->GetDX9(ZEV_DX9)->StretchRect(NativeOf<IDirect3DSurface9>(pFrame9), nullptr,
                                                                NativeOf<IDirect3DSurface9>(pOutput9), nullptr,
                                                                D3DTEXF_NONE));
  EXPECT_EQ(ZEV_OK, pOutput9->CopySurfaceRegion(pOutput11, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(frame9, m_dx11.Read(pOutput11)));

  const Picture frame11 = m_dx11.Fill(pFrame11, 2);
  ComPtr<ID3D11DeviceContext> pImmediateContext;
  m_dx11.Context()->GetDX11(ZEV_DX11_0)->GetImmediateContext(&pImmediateContext);
  // The same in the other direction. Both outputs still hold frame9 from the first half, so a copy
  // that ran too early would deliver that instead of frame11.
  pImmediateContext->CopyResource(NativeOf<ID3D11Texture2D>(pOutput11), NativeOf<ID3D11Texture2D>(pFrame11));
  EXPECT_EQ(ZEV_OK, pOutput11->CopySurfaceRegion(pOutput9, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(frame11, m_dx9.Read(pOutput9)));
}

TEST_F(Interop, AnUnsharedTextureGoesByWayOfASharedCopy) {
  // The temporary reference to the texture ends with this statement; from then on the attached
  // surface keeps it.
  const ZEVSurfaceExPtr pSurface = m_dx11.Attach(MakeUnsharedTexture().Get(), &m_observer);
  const Picture expected = m_dx11.Fill(pSurface, 1);
  // A view needs memory that can be shared, so Interop refuses, while the copy and the conversion
  // below must find their own way.
  EXPECT_EQ(ZEV_SURFACE_MUST_BE_SHARED, pSurface->Interop(ZEV_MEMORY_DX9));

  const ZEVSurfaceExPtr pCopy = m_dx9.Make(ZEV_SURFACE_BGRA, kSize);
  EXPECT_EQ(ZEV_OK, pSurface->CopySurfaceRegion(pCopy, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SamePixels(expected, m_dx9.Read(pCopy)));

  ASSERT_EQ(ZEV_OK, pSurface->Convert(ZEV_MEMORY_DX9));
  EXPECT_TRUE(SamePixels(expected, m_dx9.Read(pSurface)));
  // Convert replaced the attached texture with other memory, and the observer heard of its release
  // exactly once.
  EXPECT_EQ(1, m_observer.calls);
  // The detour stayed off the host. Fill and Read do not disturb these counts, because they ask
  // the emulator for the memory directly.
  EXPECT_EQ(0, emulator::CallCount("Map") + emulator::CallCount("LockRect"));
}

TEST_F(Interop, Direct3D9GetsTheRightSliceOfASharedArray) {
  const auto pArray = MakeTexture(m_dx11.Context()->GetDX11(ZEV_DX11_0), DXGI_FORMAT_B8G8R8A8_UNORM, [](auto& desc) {
    desc.ArraySize = 3;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
  });
  m_dx11.slice = 2;
  // The private data tells the framework which slice the surface stands for: four bytes, the size
  // of the number. The same variable steers Fill, so both mean slice 2 of 0 to 2.
  ASSERT_EQ(S_OK, pArray->SetPrivateData(ZEVGetArraySliceGUID(), 4, &m_dx11.slice));
  const ZEVSurfaceExPtr pSurface = m_dx11.Attach(pArray.Get());
  const Picture expected = m_dx11.Fill(pSurface, 1);

  // The array is created as shared, and yet a view is refused. Convert has to copy the slice out,
  // and m_dx9, whose own slice is 0, reads the result.
  EXPECT_EQ(ZEV_SURFACE_MUST_BE_SHARED, pSurface->Interop(ZEV_MEMORY_DX9));
  ASSERT_EQ(ZEV_OK, pSurface->Convert(ZEV_MEMORY_DX9));
  EXPECT_TRUE(SamePixels(expected, m_dx9.Read(pSurface)));
}

TEST_F(Interop, ConvertingAViewGivesEachMemoryBackToItsOwnDevice) {
  const ZEVSurfaceExPtr pSurface = m_dx9.Make(ZEV_SURFACE_BGRA, kSize);
  const IUnknown* pHome = NativeOf<IUnknown>(pSurface);
  const Picture expected = m_dx9.Fill(pSurface, 1);

  // From here on the surface has two native objects, its Direct3D 9 home and the Direct3D 11 view.
  // Converting to host memory must let go of both.
  ASSERT_EQ(ZEV_OK, pSurface->Interop(ZEV_MEMORY_DX11));
  ASSERT_EQ(ZEV_OK, pSurface->Convert(ZEV_MEMORY_HOST));
  EXPECT_TRUE(SamePixels(expected, m_dx9.ReadVisible(pSurface)));
  EXPECT_EQ(0, emulator::LiveObjectCount("ID3D11Texture2D"));
  // The pool hands a released surface out again, so getting the same pointer shows that the home
  // went back to the device that made it.
  EXPECT_EQ(pHome, NativeOf<IUnknown>(m_dx9.Make(ZEV_SURFACE_BGRA, kSize))) << "it should be back in its pool";
}

TEST_F(Interop, AFailedConvertLeavesTheSurfaceAsItWas) {
  const ComPtr<ID3D11Texture2D> pTexture = MakeUnsharedTexture();
  ZEVSurfaceExPtr pSurface = m_dx11.Attach(pTexture.Get(), &m_observer);
  const Picture expected = m_dx11.Fill(pSurface, 1);

  // Each of the two conversions is made to fail at a different driver call, and the surface must
  // come through both.
  emulator::FailCall("Map");
  EXPECT_EQ(ZEV_FAIL, pSurface->Convert(ZEV_MEMORY_HOST));
  emulator::FailCall("CreateQuery");  // in the copy to a shared texture
  EXPECT_EQ(ZEV_DIRECTX_FAILED, pSurface->Convert(ZEV_MEMORY_DX9));

  // The attached texture is still in place, and its pixels are as filled.
  ASSERT_EQ(pTexture.Get(), NativeOf<ID3D11Texture2D>(pSurface));
  EXPECT_TRUE(SamePixels(expected, m_dx11.Read(pSurface)));
  // The observer must not hear of a release while the surface still uses the texture. The call
  // comes with the release below.
  EXPECT_EQ(0, m_observer.calls);
  pSurface.Release();
  EXPECT_EQ(1, m_observer.calls);
}

// What the two Direct3D devices do alike.
class Direct3DDevice : public DriverTest, public testing::WithParamInterface<Kind> {
 protected:
  int LiveSurfaces() const {
    // Counts by the interface that a device's surfaces have, whether in use or waiting in the
    // pool.
    return emulator::LiveObjectCount(GetParam() == Kind::D3D11 ? "ID3D11Texture2D" : "IDirect3DSurface9");
  }

  EmulatedSurfaces m_gpu{GetParam()};
  // Shares the context of m_gpu, so its device is the one to which mappings belong.
  EmulatedSurfaces m_host{Kind::Host, m_gpu.Context()};
};

TEST_P(Direct3DDevice, ThePoolReusesTheOldestSurfaceOfTheSameEvenSizeAndFormat) {
  // Rounded up to even numbers, 31 x 15 is 32 x 16, so this surface later serves a request for
  // kSize.
  ZEVSurfaceExPtr pFirst = m_gpu.Make(ZEV_SURFACE_NV12, {31, 15});
  ZEVSurfaceExPtr pSecond = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  const IUnknown* pFirstNative = NativeOf<IUnknown>(pFirst);
  const IUnknown* pSecondNative = NativeOf<IUnknown>(pSecond);
  // The order of release decides the age in the pool: the first is now the oldest.
  pFirst.Release();
  pSecond.Release();

  // Each differs from the two pooled surfaces in one respect, width, height or format, so all
  // three need new ones: 2 + 3 = 5.
  const ZEVSurfaceExPtr others[] = {m_gpu.Make(ZEV_SURFACE_NV12, {34, 16}), m_gpu.Make(ZEV_SURFACE_NV12, {32, 18}),
                                    m_gpu.Make(ZEV_SURFACE_YUY2, kSize)};
  EXPECT_EQ(5, LiveSurfaces());

  emulator::StartRecording();
  pFirst = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  pSecond = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  EXPECT_EQ(pFirstNative, NativeOf<IUnknown>(pFirst));
  EXPECT_EQ(pSecondNative, NativeOf<IUnknown>(pSecond));
  // Reuse costs no driver call at all.
  EXPECT_TRUE(emulator::RecordedCalls().empty());

  // Both matching surfaces are in use, so a sixth is made. It goes back to the pool at the end of
  // the statement and still counts as live.
  m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  EXPECT_EQ(6, LiveSurfaces()) << "a surface in use was handed out again";
}

TEST_P(Direct3DDevice, BeyondItsLimitThePoolDestroysTheOldestSurfaceOneAtATime) {
  const int limit = GetParam() == Kind::D3D11 ? 16 : 10;
  std::vector<ZEVSurfaceExPtr> surfaces;
  // Makes one more than the pool may keep: 17 on Direct3D 11 and 11 on Direct3D 9.
  for (int i = 0; i <= limit; ++i) surfaces.push_back(m_gpu.Make(ZEV_SURFACE_NV12, kSize));
  const IUnknown* pSecondOldest = NativeOf<IUnknown>(surfaces[1]);
  for (ZEVSurfaceExPtr& pSurface : surfaces) pSurface.Release();
  // Releasing them all pushed out surfaces[0], the first to be released, which makes surfaces[1]
  // the oldest.
  EXPECT_EQ(limit, LiveSurfaces());

  // The lower limit does not empty the pool at once: surfaces[1] is still there to be handed out,
  // and after its return just one surface is gone, 16 becoming 15 or 10 becoming 9.
  m_gpu.Device()->SetSurfacePoolLimit(2);
  EXPECT_EQ(pSecondOldest, NativeOf<IUnknown>(m_gpu.Make(ZEV_SURFACE_NV12, kSize)));
  EXPECT_EQ(limit - 1, LiveSurfaces());
}

TEST_P(Direct3DDevice, ARecordKeepsItsDeviceUntilItIsReleased) {
  ZEVDevice* pDevice = m_gpu.Device();
  ZEVSurfaceData data;
  ASSERT_EQ(ZEV_OK, pDevice->CreateSurface(ZEV_SURFACE_NV12, 32, 16, &data));
  // The context lets go of its devices. That pDevice can be used afterwards rests on the reference
  // that the record holds.
  m_gpu.Context()->Terminate();
  ASSERT_EQ(1, LiveSurfaces());

  EXPECT_EQ(ZEV_OK, pDevice->ReleaseSurface(&data, ZEV_SURFACE_ORIGIN_ALLOCATED));
  EXPECT_EQ(nullptr, data.native[0]);
  // Counts objects of every kind, so the device itself has to be gone along with its surface.
  EXPECT_EQ(0, emulator::LiveObjectCount());
}

TEST_P(Direct3DDevice, RegionsThatAreNegativeOrDoNotFitNeverReachTheDriver) {
  const ZEVSurfaceExPtr pSmall = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  const ZEVSurfaceExPtr pLarge = m_gpu.Make(ZEV_SURFACE_NV12, {64, 64});
  ZEVSurfaceData* pSmallData = pSmall->GetSurfaceData();
  ZEVSurfaceData* pLargeData = pLarge->GetSurfaceData();
  ZEVDevice* pDevice = m_gpu.Device();

  // The last two fit only until they are rounded.
  constexpr int32_t kRegions[][4] = {{-1, 0, 4, 4}, {0, -2, 4, 4}, {8, 0, -4, 4},      {0, 8, 4, -1},
                                     {30, 0, 4, 4}, {0, 14, 4, 4}, {2, 0, INT_MAX, 4}, {0, INT_MAX - 1, 4, 4},
                                     {29, 0, 3, 4}, {0, 13, 4, 3}};
  // The small surface is 32 x 16. The region 29 + 3 = 32 just fits, but width 3 rounded up to 4
  // ends at 33. With INT_MAX the sum of origin and size exceeds 32 bits, so a check that simply
  // adds them would go wrong.
  for (const auto& [x, y, width, height] : kRegions) {
    SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << width << " x " << height);
    // Each region is tried as the source, as the destination and as a mapping, since all three
    // take it from the caller.
    EXPECT_EQ(ZEV_INVALID_ARG, pDevice->CopySurfaceRegion(pSmallData, x, y, pLargeData, 0, 0, width, height));
    EXPECT_EQ(ZEV_INVALID_ARG, pDevice->CopySurfaceRegion(pLargeData, 0, 0, pSmallData, x, y, width, height));
    ZEVSurfaceData view;
    ZEVResourceHolderPtr pHolder;
    EXPECT_EQ(ZEV_INVALID_ARG,
              pDevice->MapSurfaceToHost(pSmallData, &view, x, y, width, height, true, true, pHolder.Receive()));
  }
  // Zero does not mean "whole" at this level, as it does for the surface's own CopySurfaceRegion.
  EXPECT_EQ(ZEV_INVALID_ARG, pDevice->CopySurfaceRegion(pSmallData, 0, 0, pLargeData, 0, 0, 0, 4));
  EXPECT_EQ(0, emulator::CallCount("StretchRect") + emulator::CallCount("CopySubresourceRegion"));
}

TEST_P(Direct3DDevice, ReleasingAMappingsHolderWritesItBack) {
  const ZEVSurfaceExPtr pSurface = m_gpu.Make(ZEV_SURFACE_BGRA, kSize);
  Picture expected = m_gpu.Fill(pSurface, 1);
  ZEVSurfaceData view;
  ZEVResourceHolderPtr pHolder;
  ASSERT_EQ(ZEV_OK, m_gpu.Device()->MapSurfaceToHost(pSurface->GetSurfaceData(), &view, 3, 5, 2, 2, true, true,
                                                     pHolder.Receive()));
  EXPECT_EQ(m_host.Device(), view.pDevice.Get());

  // The view begins at the region's corner, 3, 5, so one pitch further on is pixel 3, 6. Its first
  // byte in the packed picture is (6 * 32 + 3) * 4 = 780.
  static_cast<uint8_t*>(view.native[0])[view.RowPitch(0)] ^= 0xFF;
  expected.planes[0][(6 * 32 + 3) * 4] ^= 0xFF;
  // This is the write-back under test; no explicit Unmap comes before it.
  pHolder.Release();
  EXPECT_TRUE(SamePixels(expected, m_gpu.Read(pSurface)));
  // Nothing that the mapping created may outlive it.
  EXPECT_EQ(1, LiveSurfaces());
}

TEST_P(Direct3DDevice, AWaitPollsUntilTheWorkIsDoneAndAFailedOneFailsTheCopy) {
  const ZEVSurfaceExPtr pSrc = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  const ZEVSurfaceExPtr pDst = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  emulator::DeferCompletion(25);
  EXPECT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0));
  // 25 polls find the work unfinished and one more finds it done.
  EXPECT_EQ(26, emulator::CallCount("GetData"));

  emulator::FailCall("CreateQuery");
  EXPECT_EQ(GetParam() == Kind::D3D11 ? ZEV_DIRECTX_FAILED : ZEV_FAIL, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0));

  // The first two polls still go through, and every one from the third on fails. The wait must
  // stop with an error then, and not keep polling for work that will never finish.
  emulator::FailCall("GetData", DXGI_ERROR_DEVICE_REMOVED, 3, emulator::kForever);
  EXPECT_EQ(ZEV_DIRECTX_FAILED, pSrc->CopySurfaceRegion(pDst, 0, 0, 0, 0, 0, 0));
}

TEST_P(Direct3DDevice, NothingSucceedsOnARemovedDevice) {
  const ZEVSurfaceExPtr pSurface = m_gpu.Make(ZEV_SURFACE_BGRA, kSize);
  const ZEVSurfaceExPtr pOther = m_gpu.Make(ZEV_SURFACE_BGRA, kSize);
  const ZEVSurfaceExPtr pHostSurface = m_host.Make(ZEV_SURFACE_BGRA, kSize);
  ZEVSurfaceData view;
  ZEVResourceHolderPtr pHolder;
  // Mapped while the device still works, so that unmapping has to cope with its loss.
  ASSERT_EQ(ZEV_OK, m_gpu.Device()->MapSurfaceToHost(pOther->GetSurfaceData(), &view, 0, 0, 32, 16, false, true,
                                                     pHolder.Receive()));
  emulator::RemoveAllDevices();

  if (GetParam() != Kind::D3D9Ex) {  // which was mapped in place, and has nothing to write back
    // Called explicitly, because Unmap returns a result to check, which releasing the holder does
    // not.
    EXPECT_NE(ZEV_OK, ZEVInterfacePtr_T<ZEVDevice::MappingHolder>(pHolder)->Unmap());
  }
  pHolder.Release();
  // The three copies stay on the device, go to the host and come from it; none may claim success.
  EXPECT_NE(ZEV_OK, pSurface->CopySurfaceRegion(pOther, 0, 0, 0, 0, 0, 0));
  EXPECT_NE(ZEV_OK, pSurface->CopySurfaceRegion(pHostSurface, 0, 0, 0, 0, 0, 0));
  EXPECT_NE(ZEV_OK, pHostSurface->CopySurfaceRegion(pSurface, 0, 0, 0, 0, 0, 0));
}

TEST_P(Direct3DDevice, GetPixelAnswersThePixelsOwnComponents) {
  const auto componentsAt = [](ZEVSurfaceEx* pSurface, int32_t x, int32_t y) {
    std::vector<uint32_t> values(4);
    int32_t ids[4] = {};
    uint32_t count = 4;
    EXPECT_EQ(ZEV_OK, pSurface->GetPixel(x, y, values.data(), ids, &count));
    values.resize(count);
    return values;
  };

  const ZEVSurfaceExPtr pNV12 = m_gpu.Make(ZEV_SURFACE_NV12, kSize);
  // Cuts out the 2 x 2 block at 6, 4. Pixel 7, 5 is its lower right one, luma index 3, and the
  // block's single U and V follow in the second plane.
  const std::vector<Bytes> block = m_gpu.Fill(pNV12, 1).Cut(6, 4, 2, 2).planes;
  EXPECT_THAT(componentsAt(pNV12, 7, 5), ElementsAre(block[0][3], block[1][0], block[1][1]));

  const ZEVSurfaceExPtr pYUY2 = m_gpu.Make(ZEV_SURFACE_YUY2, kSize);
  // The four bytes of a pair are Y, U, Y, V: pixel 6 has its luma at index 0 and pixel 7 at index
  // 2, while both use the U at 1 and the V at 3.
  const Bytes pair = m_gpu.Fill(pYUY2, 2).Cut(6, 5, 2, 1).planes[0];
  EXPECT_THAT(componentsAt(pYUY2, 6, 5), ElementsAre(pair[0], pair[1], pair[3]));
  EXPECT_THAT(componentsAt(pYUY2, 7, 5), ElementsAre(pair[2], pair[1], pair[3]));
}

INSTANTIATE_TEST_SUITE_P(, Direct3DDevice, Values(Kind::D3D9, Kind::D3D9Ex, Kind::D3D11),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zev::test
