/*
 * Tests one surface at a time: its life without memory, its planes and crop, its observers and the
 * reading of single pixels. The fixture supplies surfaces on the host or on a fake device, either
 * allocated or laid over memory that the test can fill itself. Filling that memory with rising
 * byte values makes a pixel's expected components equal to their byte offsets. The call log and
 * the observers show when memory is given back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

#include "data/fake_device.h"
#include "data/surface_impl.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::ElementsAre;
using Crop = std::array<int32_t, 4>;
using Components = std::vector<std::pair<int32_t, uint32_t>>;

// Offsets and sizes are in the plane's own pixels, so a chroma plane of NV12 answers half of what
// luma does.
Crop CropOf(ZEVPlane* pPlane) {
  return {pPlane->GetOffsetX(), pPlane->GetOffsetY(), pPlane->GetWidth(), pPlane->GetHeight()};
}

// The capacity goes in as the number of free slots and comes back as the number of components
// written. It must not exceed 4, the size of the arrays.
Components PixelOf(ZEVSurfaceEx* pSurface, int32_t x, int32_t y, uint32_t capacity = 4) {
  uint32_t values[4] = {};
  int32_t ids[4] = {};
  EXPECT_EQ(pSurface->GetPixel(x, y, values, ids, &capacity), ZEV_OK);
  Components components;
  for (uint32_t i = 0; i < capacity; ++i) components.emplace_back(ids[i], values[i]);
  return components;
}

// The order counts, since whole lists are compared: GetPixel has to answer Y, U, V whatever the
// order in memory.
Components YUV(uint32_t y, uint32_t u, uint32_t v) {
  return {{ZEV_COMPONENT_Y, y}, {ZEV_COMPONENT_U, u}, {ZEV_COMPONENT_V, v}};
}

Components RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return {{ZEV_COMPONENT_R, r}, {ZEV_COMPONENT_G, g}, {ZEV_COMPONENT_B, b}, {ZEV_COMPONENT_A, a}};
}

using Surface = FakeDeviceTest;

TEST_F(Surface, WithoutMemoryEveryUseFailsCleanly) {
  const auto pSurface = ZEVMakeObject<ZEVSurfaceImpl>(m_pContext.Get());
  const TraceCapture trace;
  EXPECT_EQ(pSurface->Alloc(ZEV_MEMORY_OPENCL, ZEV_SURFACE_NV12, 8, 8), ZEV_NO_DEVICE);
  EXPECT_TRUE(trace.Contains("ZEVSurfaceImpl::Alloc: Device for OPENCL not initialized"));
  EXPECT_EQ(pSurface->Attach(kA, ZEV_SURFACE_NV12, 8, 8, 8, nullptr), ZEV_INVALID_POINTER);

  ZEVDataPtr pCopy;
  EXPECT_EQ(pSurface->Duplicate(ZEV_MEMORY_HOST, pCopy.Receive()), ZEV_NOT_INITIALIZED);
  EXPECT_EQ(pSurface->Convert(kA), ZEV_NOT_INITIALIZED);
  EXPECT_EQ(pSurface->CopySurfaceRegion(pSurface, 0, 0, 0, 0, 1, 1), ZEV_NOT_INITIALIZED);
  EXPECT_EQ(pSurface->GetMemoryType(), ZEV_MEMORY_UNKNOWN);
  EXPECT_EQ(pSurface->GetFrameType(), -1);
  // The plane objects exist before there is any memory, up to index 3, and show an empty crop
  // until then.
  EXPECT_EQ(CropOf(pSurface->GetPlaneAt(3)), Crop{});
  EXPECT_EQ(pSurface->GetPlaneAt(4), nullptr);
  EXPECT_EQ(pSurface->GetPlaneAt(-1), nullptr);

  // The refused calls above must leave the surface empty, or this first allocation would be
  // refused like the second.
  EXPECT_EQ(pSurface->Alloc(kA, ZEV_SURFACE_NV12, 8, 8), ZEV_OK);
  EXPECT_EQ(pSurface->Alloc(kA, ZEV_SURFACE_NV12, 8, 8), ZEV_ALREADY_INITIALIZED);
}

// The surface holds a reference to each of its planes for its whole life, so a user's reference comes on top of it.
TEST_F(Surface, APlaneOutlivesItsUsersReferences) {
  const ZEVSurfaceExPtr pSurface = Allocated(ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 16, 8);
  // Runs past the two planes of NV12, since the unused plane objects are counted in the same way.
  for (int32_t index = 0; index < ZEVSurfaceData::kMaxPlanes; ++index) {
    ZEVPlane* pPlane = pSurface->GetPlaneAt(index);
    EXPECT_EQ(pPlane->Acquire(), 2);
    EXPECT_EQ(pPlane->Release(), 1);
  }
  EXPECT_EQ(CropOf(pSurface->GetPlane(ZEV_PLANE_UV)), (Crop{0, 0, 8, 4}));
}

TEST_F(Surface, CropIsRoundedForEachPlaneAndStaysInsideTheAllocation) {
  const ZEVSurfaceExPtr pSurface = Allocated(ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 200, 60);  // allocates 256 x 64
  ZEVPlane* pLuma = pSurface->GetPlane(ZEV_PLANE_Y);
  ZEVPlane* pChroma = pSurface->GetPlane(ZEV_PLANE_UV);
  EXPECT_EQ(CropOf(pChroma), (Crop{0, 0, 100, 30}));
  EXPECT_EQ(std::pair(pChroma->GetHPitch(), pChroma->GetVPitch()), std::pair(256, 32));
  EXPECT_EQ(pSurface->SetCrop(0, 0, 256, 64), ZEV_OK);
  // For luma the odd values round up to even, 3 to 4 and 101 to 102, and chroma gets half of that:
  // 2, 1, 51, 25.
  EXPECT_EQ(pSurface->SetCrop(3, 2, 101, 50), ZEV_OK);

  // The limit is checked after rounding: {0, 1, 8, 63} would end at 64, but rounded it starts at
  // 2, is 64 high and ends at 66. The INT32_MAX entries would overflow if they were rounded or
  // added up in 32 bits.
  const Crop refused[] = {{0, 0, 0, 8},        {0, 0, 8, -8}, {-1, 0, 8, 8},        {0, -1, 8, 8},
                          {2, 0, 256, 8},      {0, 1, 8, 63}, {INT32_MAX, 0, 8, 8}, {0, INT32_MAX - 1, 8, 8},
                          {0, 0, INT32_MAX, 8}};
  for (const Crop& crop : refused) EXPECT_EQ(pSurface->SetCrop(crop[0], crop[1], crop[2], crop[3]), ZEV_INVALID_ARG);
  EXPECT_EQ(ZEVPlaneExPtr(pLuma)->SetCrop(-2, 0, 8, 8), ZEV_INVALID_ARG);
  // A refused crop changes nothing, so the last accepted one is still in place.
  EXPECT_EQ(CropOf(pLuma), (Crop{4, 2, 102, 50}));
  EXPECT_EQ(CropOf(pChroma), (Crop{2, 1, 51, 25}));
}

TEST_F(Surface, AnObserverSeesTheMemoryAndMayKeepTheSurfaceWithoutIt) {
  struct Keeper : ZEVSurfaceObserver {
    // Called from the last release while the memory is still attached, which is why the type
    // recorded here is the device's. Storing the pointer then keeps the surface object alive, but
    // not its memory.
    void ZEV_CALL OnSurfaceReleased(ZEVSurface* pSurface) override {
      types.push_back(ZEVSurfacePtr(pSurface)->GetMemoryType());
      pKept = pSurface;
    }
    std::vector<ZEV_MEMORY_TYPE> types;
    ZEVSurfacePtr pKept;
  } keeper;

  ZEVSurfaceExPtr pSurface = Attached(kA, ZEV_SURFACE_NV12, 8, 8);
  pSurface->AddObserver(&keeper);
  ZEVSurfacePtr pSecond = pSurface;
  // Another reference remains, so this release must not tell the observer.
  pSurface = nullptr;
  EXPECT_THAT(keeper.types, ElementsAre());

  pSecond = nullptr;
  ASSERT_TRUE(keeper.pKept);
  EXPECT_EQ(keeper.pKept->GetMemoryType(), ZEV_MEMORY_UNKNOWN);
  keeper.pKept = nullptr;
  // Letting go of the kept surface tells the observer nothing more, and the memory is detached
  // once in all.
  EXPECT_THAT(keeper.types, ElementsAre(kA));
  EXPECT_THAT(m_log.Take(), ElementsAre("A.Detach"));
}

TEST_F(Surface, ObserversAreToldOnceWhicheverThreadReleasesLast) {
  constexpr int kSurfaces = 1000;
  // Sized up front, because the surfaces keep the addresses of these elements.
  std::vector<CountingSurfaceObserver> observers(kSurfaces);
  std::vector<ZEVSurfacePtr> mine;
  for (CountingSurfaceObserver& observer : observers) {
    mine.emplace_back(Attached(ZEV_MEMORY_HOST, ZEV_SURFACE_GRAY8, 1, 1))->AddObserver(&observer);
  }
  std::vector<ZEVSurfacePtr> theirs = mine;

  // The threads meet at each surface, so that their releases fall together.
  std::atomic<int> arrivals = 0;
  // Neither thread drops surface i before both have arrived at it: for i = 0 the counter must
  // reach 2, for i = 1 it must reach 4. Each surface has one reference in either list, so either
  // thread may turn out to be the last.
  const auto releaseAll = [&](std::vector<ZEVSurfacePtr>* pSurfaces) {
    for (int i = 0; i < kSurfaces; ++i) {
      ++arrivals;
      for (int spins = 0; arrivals < 2 * (i + 1); ++spins) {
        // Spinning keeps the two releases close together; yielding after a while lets the other
        // thread run when both share a core.
        if (spins > 10'000) std::this_thread::yield();
      }
      (*pSurfaces)[i] = nullptr;
    }
  };
  std::thread other(releaseAll, &theirs);
  releaseAll(&mine);
  other.join();
  // A count of 0 would mean that neither release saw itself as the last, and 2 that both did.
  EXPECT_THAT(observers, testing::Each(testing::Field(&CountingSurfaceObserver::calls, 1)));
}

TEST_F(Surface, GetPixelAnswersThePixelsOwnComponentsOnHostAndDevice) {
  // Every surface is 4 x 2 and its bytes count up from 0, plane after plane.
  const struct {
    ZEV_SURFACE_FORMAT format;
    ZEVPoint pixel;
    Components expected;
  } cases[] = {
      {ZEV_SURFACE_NV12, {3, 1}, YUV(7, 10, 11)},
      {ZEV_SURFACE_YV12, {2, 1}, YUV(6, 11, 9)},
      {ZEV_SURFACE_YUV420P, {1, 0}, YUV(1, 8, 10)},
      {ZEV_SURFACE_P010, {3, 0}, YUV(6, 20, 22)},
      {ZEV_SURFACE_YUY2, {2, 1}, YUV(12, 13, 15)},
      {ZEV_SURFACE_YUY2, {3, 1}, YUV(14, 13, 15)},
      {ZEV_SURFACE_BGRA, {1, 1}, RGBA(22, 21, 20, 23)},
      {ZEV_SURFACE_ARGB, {1, 1}, RGBA(21, 22, 23, 20)},
      {ZEV_SURFACE_RGBA, {1, 1}, RGBA(20, 21, 22, 23)},
      {ZEV_SURFACE_RGBA_F16, {1, 0}, RGBA(8, 10, 12, 14)},
      {ZEV_SURFACE_GRAY8, {2, 1}, {{ZEV_COMPONENT_Y, 6}}},
      {ZEV_SURFACE_U8V8, {1, 1}, {{ZEV_COMPONENT_U, 10}, {ZEV_COMPONENT_V, 11}}},
  };
  for (const ZEV_MEMORY_TYPE type : {ZEV_MEMORY_HOST, kA}) {
    for (const auto& c : cases) {
      const ZEVSurfaceExPtr pSurface = Attached(type, c.format, 4, 2);
      // The back element belongs to the surface attached just above. It is filled after attaching,
      // so the read must go to this memory itself.
      std::iota(m_attachedMemory.back().begin(), m_attachedMemory.back().end(), 0);
      EXPECT_EQ(PixelOf(pSurface, c.pixel.x, c.pixel.y), c.expected) << "format " << c.format << " on " << type;
    }
  }
  // On the device one pixel costs a mapping of at most 2 x 2, not of the whole surface.
  EXPECT_EQ(Device(kA).largestMapping, (ZEVSize{2, 2}));
}

TEST_F(Surface, GetPixelCountsFromTheCropAndStaysInsideAnOddYUY2Row) {
  for (const ZEV_MEMORY_TYPE type : {ZEV_MEMORY_HOST, kA}) {
    const ZEVSurfaceExPtr pSurface = Attached(type, ZEV_SURFACE_YUY2, 5, 2);
    std::iota(m_attachedMemory.back().begin(), m_attachedMemory.back().end(), 0);
    ASSERT_EQ(pSurface->SetCrop(1, 1, 4, 1), ZEV_OK);
    EXPECT_EQ(PixelOf(pSurface, 0, 0), YUV(12, 11, 13));
    // The row is 10 bytes long and this is its fifth pixel, at bytes 18 and 19. Its pair is cut
    // off by the odd width, so V would lie past the end of the row and is taken from the pair
    // before, at byte 17.
    EXPECT_EQ(PixelOf(pSurface, 3, 0), YUV(18, 19, 17));
    // With room for two components the list is cut short and the call still succeeds, whereas a
    // single slot is refused below.
    EXPECT_EQ(PixelOf(pSurface, 0, 0, 2), (Components{{ZEV_COMPONENT_Y, 12}, {ZEV_COMPONENT_U, 11}}));

    uint32_t values[4];
    int32_t ids[4];
    uint32_t size = 4;
    EXPECT_EQ(pSurface->GetPixel(4, 0, values, ids, &size), ZEV_OUT_OF_RANGE);
    EXPECT_EQ(pSurface->GetPixel(0, -1, values, ids, &size), ZEV_OUT_OF_RANGE);
    EXPECT_EQ(pSurface->GetPixel(0, 0, values, nullptr, &size), ZEV_INVALID_POINTER);
    size = 1;
    EXPECT_EQ(pSurface->GetPixel(0, 0, values, ids, &size), ZEV_OUT_OF_RANGE);
  }
}

}  // namespace
}  // namespace zev::test
