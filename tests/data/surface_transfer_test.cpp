/*
 * Tests how pixels travel between surfaces on different devices, by copy, conversion, duplication
 * and views. A parameterized suite describes what devices A and B can do and lists the exact
 * device calls expected for a copy and for a conversion. It repeats each operation with one device
 * call after another failing, to see that errors come back and that a failed conversion changes
 * nothing. The remaining tests cover coordinates, refused arguments, metadata and the order in
 * which chained views are closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/fake_device.h"

namespace zev::test {
namespace {

using testing::ElementsAre;
using Calls = std::vector<std::string>;

// What devices A and B can do, and the calls that then carry a surface from A to B.
struct Way {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Whether B can open a surface of A as a view of its own; aOpens is the other direction.
  bool bOpens = false;
  bool aOpens = false;
  bool attached = false;  // so that the surfaces are not shareable
  // Fixed results for named calls, which send the operation on to its next way.
  std::map<std::string, ZEV_RESULT> answers;
  Calls copy;
  // Ends while the converted surface is still alive, so a view that it rests on has no closing
  // calls here.
  Calls convert;
};

// The ways are tried in a fixed order: the destination opens the source, then a shareable staging
// copy made by A, then the source opens the destination, then host mappings. A device that cannot
// open others is skipped without a logged call, while a refusal such as ZEV_SURFACE_MUST_BE_SHARED
// is logged and moves on. A copy maps B for reading too, because the mapping is written back whole
// and must keep the pixels around the region; a conversion fills a new surface and only writes.
const Way kWays[] = {
    {"DestinationOpensTheSource",
     true,
     true,
     false,
     {},
     {"B.OpenR", "B.Copy", "B.Flush", "B.CloseView", "B.Unhold"},
     {"B.OpenW"}},
    {"ShareableStaging",
     true,
     true,
     true,
     {},
     {"B.OpenR", "A.Create", "A.Copy", "A.Finish", "B.OpenR", "B.Copy", "B.CloseView", "B.Unhold", "A.Free"},
     {"B.OpenW", "A.Create", "A.Copy", "B.OpenW", "A.Detach"}},
    {"SourceOpensTheDestination",
     false,
     true,
     false,
     {},
     {"A.OpenW", "A.Copy", "A.Flush", "A.CloseView", "A.Unhold"},
     {"B.Create", "A.OpenW", "A.Copy", "A.Flush", "A.CloseView", "A.Unhold", "A.Free"}},
    {"HostMappings",
     false,
     false,
     false,
     {},
     {"A.MapR", "B.MapRW", "B.WriteBack"},
     {"B.Create", "A.MapR", "B.MapW", "B.WriteBack", "A.Free"}},
    {"NothingIsEverShareable",
     true,
     true,
     true,
     {{"B.OpenR", ZEV_SURFACE_MUST_BE_SHARED},
      {"B.OpenW", ZEV_SURFACE_MUST_BE_SHARED},
      {"A.OpenW", ZEV_SURFACE_MUST_BE_SHARED}},
     {"B.OpenR", "A.Create", "A.Copy", "A.Finish", "B.OpenR", "A.Free", "A.OpenW", "A.MapR", "B.MapRW", "B.WriteBack"},
     {"B.OpenW", "A.Create", "A.Copy", "B.OpenW", "B.Create", "B.OpenR", "A.Create", "A.Copy", "A.Finish", "B.OpenR",
      "A.Free", "A.OpenW", "A.MapR", "B.MapW", "B.WriteBack", "A.Detach", "A.Free"}},
    {"ViewsCannotCopyThisRegion",
     true,
     true,
     false,
     {{"A.Copy", ZEV_NOT_SUPPORTED}, {"B.Copy", ZEV_NOT_SUPPORTED}},
     {"B.OpenR", "B.Copy", "B.CloseView", "B.Unhold", "A.OpenW", "A.Copy", "A.CloseView", "A.Unhold", "A.MapR",
      "B.MapRW", "B.WriteBack"},
     {"B.OpenW"}},
};

class SurfaceWays : public FakeDeviceTest, public testing::WithParamInterface<Way> {
 protected:
  // The abilities are set before a test makes its surfaces, and they hold for all of its runs.
  SurfaceWays() {
    Device(kA).opensOthers = GetParam().aOpens;
    Device(kB).opensOthers = GetParam().bOpens;
    m_log.answers = GetParam().answers;
  }

  // Attached memory cannot be opened by another device, which forces the staging copy or the host
  // mappings.
  ZEVSurfaceExPtr Make(ZEV_MEMORY_TYPE type) {
    return GetParam().attached ? Attached(type, ZEV_SURFACE_NV12, 16, 8) : Allocated(type, ZEV_SURFACE_NV12, 16, 8);
  }

  // Runs the operation with its n-th device call failing; none fails for 0.
  template <typename Operation>
  ZEV_RESULT Run(size_t failingCall, Operation operation) {
    // Drops what making and filling the surfaces logged, so that the log holds the operation's
    // calls alone.
    m_log.Take();
    m_log.failingCall = failingCall;
    m_log.failureInjected = false;
    const ZEV_RESULT result = operation();
    // Without this, reading the result back or releasing the surfaces could still run into the
    // injected failure.
    m_log.failingCall = 0;
    return result;
  }
};

TEST_P(SurfaceWays, ACopyTakesTheCheapestWayAndAnyFailureOnItFailsTheCopy) {
  // Run 0 is undisturbed, and the others fail one expected call each, so a list of 5 calls gives 6
  // runs. The surfaces are made anew each time, as a failed copy may leave the destination half
  // written.
  for (size_t failingCall = 0; failingCall <= GetParam().copy.size(); ++failingCall) {
    SCOPED_TRACE(failingCall);
    const ZEVSurfaceExPtr pSrc = Make(kA);
    const ZEVSurfaceExPtr pDst = Make(kB);
    // Both surfaces get different contents, so pixels outside the 8 x 4 region show whether the
    // copy left them alone.
    Picture expected = FillSurface(pDst, 1);
    expected.Paste(FillSurface(pSrc, 2).Cut(6, 2, 8, 4), 0, 0);

    const ZEV_RESULT result = Run(failingCall, [&] { return pSrc->CopySurfaceRegion(pDst, 0, 0, 6, 2, 8, 4); });
    // The flag decides, not the number: a run in which nothing was injected has to succeed with
    // the full list of calls.
    EXPECT_EQ(result, m_log.failureInjected ? FakeDevice::kInjectedFailure : ZEV_OK);
    if (m_log.failureInjected) continue;
    EXPECT_EQ(m_log.Take(), GetParam().copy);
    EXPECT_EQ(ReadSurface(pDst), expected);
  }
}

TEST_P(SurfaceWays, AConvertMovesThePixelsOrLeavesEverythingAsItWas) {
  for (size_t failingCall = 0; failingCall <= GetParam().convert.size(); ++failingCall) {
    SCOPED_TRACE(failingCall);
    CountingSurfaceObserver observer;
    ZEVSurfaceExPtr pSurface = Make(kA);
    const Picture picture = FillSurface(pSurface, 1);
    // The address of the original memory tells later whether the surface still rests on it, either
    // after a failure or through a view.
    const void* pNative = pSurface->GetPlaneAt(0)->GetNative();
    pSurface->AddObserver(&observer);

    const ZEV_RESULT result = Run(failingCall, [&] { return pSurface->Convert(kB); });
    EXPECT_EQ(result != ZEV_OK, m_log.failureInjected);
    if (m_log.failureInjected) {
      EXPECT_EQ(pSurface->GetPlaneAt(0)->GetNative(), pNative);
    } else {
      // Taken before the pixels are read, since reading from a device may log calls of its own.
      EXPECT_EQ(m_log.Take(), GetParam().convert);
    }
    EXPECT_EQ(pSurface->GetMemoryType(), m_log.failureInjected ? kA : kB);
    EXPECT_EQ(ReadSurface(pSurface), picture);

    // Told when the memory goes, and no earlier: a view still uses it.
    EXPECT_EQ(observer.calls, pSurface->GetPlaneAt(0)->GetNative() == pNative ? 0 : 1);
    // Whether the memory went during the conversion or goes only now, the observer must have been
    // told once in total.
    pSurface = nullptr;
    EXPECT_EQ(observer.calls, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(, SurfaceWays, testing::ValuesIn(kWays), [](const auto& way) { return way.param.name; });

using SurfaceTransfer = FakeDeviceTest;

TEST_F(SurfaceTransfer, CoordinatesCountFromEachCropAndZeroMeansTheVisibleSize) {
  const ZEVSurfaceExPtr pSrc = Allocated(ZEV_MEMORY_HOST, ZEV_SURFACE_YV12, 20, 12);
  const ZEVSurfaceExPtr pDst = Allocated(kA, ZEV_SURFACE_YV12, 16, 10);
  // Filled and recorded before the crops are set, so that the expected picture covers the whole
  // destination.
  Picture expected = FillSurface(pDst, 1);
  expected.Paste(FillSurface(pSrc, 2).Cut(6, 4, 8, 6), 2, 4);
  ASSERT_EQ(pSrc->SetCrop(4, 2, 14, 10), ZEV_OK);
  ASSERT_EQ(pDst->SetCrop(2, 4, 8, 6), ZEV_OK);

  // The source origin 1, 2 becomes 2, 2, and with the crop at 4, 2 the copy starts at 6, 4. The
  // zero size takes the destination's visible 8 x 6, although the source has 12 x 8 left.
  EXPECT_EQ(pSrc->CopySurfaceRegion(pDst, 0, 0, 1, 2, 0, 0), ZEV_OK);  // the odd origin rounds up
  // Opens the crop again so that the comparison includes the pixels around the copied region.
  ASSERT_EQ(pDst->SetCrop(0, 0, 16, 10), ZEV_OK);
  EXPECT_EQ(ReadSurface(pDst), expected);
}

TEST_F(SurfaceTransfer, ABadRegionOrFormatReachesNoDevice) {
  const ZEVSurfaceExPtr pSrc = Allocated(kA, ZEV_SURFACE_NV12, 16, 8);
  const ZEVSurfaceExPtr pDst = Allocated(kB, ZEV_SURFACE_NV12, 16, 8);
  const ZEVSurfaceExPtr pOtherFormat = Allocated(kA, ZEV_SURFACE_YV12, 16, 8);
  ASSERT_EQ(pSrc->SetCrop(2, 2, 8, 4), ZEV_OK);
  m_log.Take();

  // Each entry is the destination x and y, the source x and y, then width and height. In the last
  // one 3 + 13 = 16 would fit, but rounded it is 4 + 14 = 18. The entry of zeros asks for the
  // destination's 16 x 8, which does not fit into the source from its crop origin 2, 2.
  const std::array<int32_t, 6> regions[] = {
      {-2, 0, 0, 0, 2, 2},        {0, 0, 0, -2, 2, 2},        {0, 0, 0, 0, -2, 2},
      {0, 8, 0, 0, 2, 2},         {0, 0, 0, 0, 0, 0},         {0, 0, INT32_MAX, 0, 2, 2},
      {0, INT32_MAX, 0, 0, 2, 2}, {0, 0, 0, 0, INT32_MAX, 2}, {3, 0, 0, 0, 13, 2},  // fits, until both are rounded up
  };
  for (const auto& r : regions) {
    EXPECT_EQ(pSrc->CopySurfaceRegion(pDst, r[0], r[1], r[2], r[3], r[4], r[5]), ZEV_INVALID_ARG) << &r - regions;
  }
  EXPECT_EQ(pSrc->CopySurfaceRegion(pOtherFormat, 0, 0, 0, 0, 2, 2), ZEV_INVALID_ARG);
  EXPECT_EQ(pSrc->CopySurfaceRegion(nullptr, 0, 0, 0, 0, 2, 2), ZEV_INVALID_POINTER);
  // An empty log shows that the arguments are checked before any device is asked, even to flush.
  EXPECT_THAT(m_log.Take(), ElementsAre());
}

TEST_F(SurfaceTransfer, DuplicateDropsOnlyThePropertiesAndConvertKeepsThem) {
  const ZEVSurfaceExPtr pSurface = Allocated(ZEV_MEMORY_HOST, ZEV_SURFACE_P010, 30, 20);
  const Picture visible = FillSurface(pSurface, 1).Cut(8, 4, 12, 10);
  ASSERT_EQ(pSurface->SetCrop(8, 4, 12, 10), ZEV_OK);
  pSurface->SetPts(700);
  pSurface->SetDuration(40);
  pSurface->SetFrameType(ZEV_FRAME_FIELD_TOP);
  pSurface->SetProperty(L"Name", 1);

  ZEVDataPtr pCopy;
  // The two failures come first on purpose: the surface must still be intact for the calls that
  // follow.
  EXPECT_EQ(pSurface->Duplicate(ZEV_MEMORY_OPENCL, pCopy.Receive()), ZEV_NO_DEVICE);
  EXPECT_EQ(pSurface->Convert(ZEV_MEMORY_OPENCL), ZEV_NO_DEVICE);
  ASSERT_EQ(pSurface->Duplicate(kA, pCopy.Receive()), ZEV_OK);
  ASSERT_EQ(pSurface->Convert(kA), ZEV_OK);
  for (const ZEVSurfacePtr& pResult : {ZEVSurfacePtr(pCopy), ZEVSurfacePtr(pSurface)}) {
    EXPECT_EQ(ReadSurface(pResult), visible);
    // The offset of 8 shows that the crop travels along, rather than the visible part being moved
    // to the origin.
    EXPECT_EQ(std::tuple(pResult->GetMemoryType(), pResult->GetPlaneAt(0)->GetOffsetX(), pResult->GetPts(),
                         pResult->GetDuration(), pResult->GetFrameType()),
              std::tuple(kA, 8, 700, 40, ZEV_FRAME_FIELD_TOP));
  }
  EXPECT_FALSE(pCopy->HasProperty(L"Name"));
  EXPECT_TRUE(pSurface->HasProperty(L"Name"));
}

TEST_F(SurfaceTransfer, AChainOfViewsAlwaysUnwindsFromTheNewest) {
  Device(kB).opensOthers = true;
  Device(kC).opensOthers = true;
  // Builds A's memory, a view of it on B and a view of that on C, then empties the log so that it
  // records just the unwinding.
  const auto chain = [&] {
    ZEVSurfaceExPtr pSurface = Allocated(kA, ZEV_SURFACE_BGRA, 4, 4);
    EXPECT_EQ(pSurface->Interop(kB), ZEV_OK);
    EXPECT_EQ(pSurface->Interop(kC), ZEV_OK);
    m_log.Take();
    return pSurface;
  };

  ZEVSurfaceExPtr pSurface = chain();
  // B is already in the chain, so going back to it closes C's view instead of opening another one.
  EXPECT_EQ(pSurface->Interop(kB), ZEV_OK);
  EXPECT_THAT(m_log.Take(), ElementsAre("C.CloseView", "C.Unhold"));

  // Released before the next chain is built; otherwise the assignment would release it after the
  // log was emptied, and its calls would mix with the expected ones.
  pSurface = nullptr;
  pSurface = chain();
  EXPECT_EQ(pSurface->Interop(kA), ZEV_OK);
  EXPECT_THAT(m_log.Take(), ElementsAre("C.CloseView", "C.Unhold", "B.CloseView", "B.Unhold"));

  pSurface = nullptr;
  pSurface = chain();
  // The pixels are read through the newest view first, and only then are the views closed and A's
  // memory freed.
  EXPECT_EQ(pSurface->Convert(ZEV_MEMORY_HOST), ZEV_OK);
  EXPECT_THAT(m_log.Take(), ElementsAre("C.MapR", "C.CloseView", "C.Unhold", "B.CloseView", "B.Unhold", "A.Free"));

  // The last release asks the context for nothing.
  pSurface = chain();
  // The devices still log their calls afterwards, so the surface itself has to keep alive those it
  // needs.
  m_pContext->fakes.clear();
  pSurface = nullptr;
  EXPECT_THAT(m_log.Take(), ElementsAre("C.CloseView", "C.Unhold", "B.CloseView", "B.Unhold", "A.Free"));
}

}  // namespace
}  // namespace zev::test
