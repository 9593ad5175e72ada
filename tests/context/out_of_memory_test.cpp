// The framework when the heap runs dry at any moment.
#include <gtest/gtest.h>

#include "support/allocation_spy.h"
#include "support/driver_test.h"
#include "support/surfaces.h"

namespace zev::test {
namespace {

// Grants one allocation more on each try, until the operation needs no more. Each failure is followed by `checkIntact`.
void RunOnADryHeap(const auto& operation, const auto& checkIntact) {
  // The number of granted allocations grows by one per round, so each allocation of the operation
  // gets its turn to be the first one refused.
  for (size_t granted = 0;; ++granted) {
    ZEV_RESULT result = ZEV_FAIL;
    bool refused = false;
    {
      // The block ends the spy before the assertions and checkIntact run, because those may need
      // the heap themselves.
      const AllocationSpy allocations(granted);
      result = operation();
      // With 3 granted, a count of 4 means that the fourth request was turned down.
      refused = allocations.Count() > granted;
    }
    // Success counts even if a request was refused, since an operation may manage without that
    // memory.
    if (result == ZEV_OK) return;
    // A failure without a refusal has some other cause that more memory would not cure, so the
    // loop would never end without this check.
    ASSERT_TRUE(refused) << ZEVGetResultText(result);
    checkIntact();
  }
}

// For an operation that hands out an object.
template <typename T>
ZEVInterfacePtr_T<T> MakeOnADryHeap(const auto& operation) {
  ZEVInterfacePtr_T<T> pObject;
  // The same out pointer serves all rounds and must be null after each failed one.
  RunOnADryHeap([&] { return operation(pObject.Receive()); }, [&] { EXPECT_EQ(pObject, nullptr); });
  return pObject;
}

class OutOfMemory : public DriverTest {
 protected:
  // An ASSERT cannot stand in a constructor, as it returns from the function. Inside RunOnADryHeap
  // it can, but it then ends that helper and not the set-up.
  OutOfMemory() {
    m_pContext->SetPerformanceMonitoring(true);
    RunOnADryHeap([&] { return m_pContext->InitDX9(nullptr); },
                  [&] { EXPECT_EQ(m_pContext->GetDevice(ZEV_MEMORY_DX9), nullptr); });
    RunOnADryHeap([&] { return m_pContext->InitDX11(nullptr, ZEV_DX11_0); },
                  [&] { EXPECT_EQ(m_pContext->GetDevice(ZEV_MEMORY_DX11), nullptr); });
  }

  // Initialised before the constructor body runs, so the creation of the context itself is already
  // tried on a dry heap.
  const ZEVContextExPtr m_pContext{MakeOnADryHeap<ZEVContext>(ZEVCreateContext)};
};

TEST_F(OutOfMemory, AFactoryHandsOutNothingRatherThanDataThatLostItsObserver) {
  Bytes pixels(16);
  CountingSurfaceObserver observer;
  ZEVSurfacePtr pSurface = MakeOnADryHeap<ZEVSurface>([&](ZEVSurface** ppSurface) {
    return m_pContext->CreateSurfaceFromHostNative(ZEV_SURFACE_BGRA, 2, 2, 8, 2, pixels.data(), ppSurface, &observer);
  });
  // Not one of the failed rounds may have told the observer, and the surface handed out in the end
  // tells it exactly once.
  EXPECT_EQ(observer.calls, 0);
  pSurface = nullptr;
  EXPECT_EQ(observer.calls, 1);

  const ZEVBufferPtr pBuffer = MakeOnADryHeap<ZEVBuffer>(
      [&](ZEVBuffer** ppBuffer) { return m_pContext->AllocBuffer(ZEV_MEMORY_HOST, 16, ppBuffer); });
  MakeOnADryHeap<ZEVData>([&](ZEVData** ppData) { return pBuffer->Duplicate(ZEV_MEMORY_HOST, ppData); });
}

TEST_F(OutOfMemory, ASurfaceKeepsItsPlaceAndPixelsUntilAMoveSucceeds) {
  const ZEVSurfaceExPtr pSurface(MakeOnADryHeap<ZEVSurface>([&](ZEVSurface** ppSurface) {
    return m_pContext->AllocSurface(ZEV_MEMORY_DX11, ZEV_SURFACE_BGRA, 8, 4, ppSurface);
  }));
  const Picture picture = FillSurface(pSurface, 1);

  // Starting on DX11, the moves are DX11 to DX9, DX9 to host, host to DX9 and DX9 to DX11, so no
  // Convert is asked for the type the surface already has.
  for (const ZEV_MEMORY_TYPE type : {ZEV_MEMORY_DX9, ZEV_MEMORY_HOST, ZEV_MEMORY_DX9, ZEV_MEMORY_DX11}) {
    SCOPED_TRACE(type);
    const ZEVDataPtr pCopy =
        MakeOnADryHeap<ZEVData>([&](ZEVData** ppData) { return pSurface->Duplicate(type, ppData); });
    EXPECT_EQ(ReadSurface(ZEVSurfacePtr(pCopy)), picture);

    // Read anew in each pass, because the Convert that succeeded in the previous pass gave the
    // surface other memory.
    const void* pNative = pSurface->GetPlaneAt(0)->GetNative();
    RunOnADryHeap([&] { return pSurface->Convert(type); },
                  [&] { EXPECT_EQ(pSurface->GetPlaneAt(0)->GetNative(), pNative); });
    EXPECT_EQ(pSurface->GetMemoryType(), type);
    EXPECT_EQ(ReadSurface(pSurface), picture);
  }
}

}  // namespace
}  // namespace zev::test
