/*
 * Exercises the context's handling of its devices: locking, first and repeated initialisation,
 * failure, termination and what outlives it. Each test gets a fresh context from the fixture,
 * drives it through the public calls and then asks GetDevice or the typed getters what is left.
 * Failures are injected into the graphics calls by name through the emulator, and traced messages
 * are caught by a TraceCapture that has to exist before the call under test. Several tests drop
 * the context on purpose while surfaces, buffers or raw surface records still refer to its
 * devices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <future>

#include "base/performance_logger.h"
#include "support/driver_test.h"
#include "support/surfaces.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

class ContextDevices : public DriverTest {
 protected:
  // Not const, because some tests set it to null to drop their reference before the end.
  ZEVContextExPtr m_pContext = MakeContext();
};

TEST_F(ContextDevices, WithoutADeviceEachLockHasItsOwnAnswer) {
  // The order in which the two arguments are evaluated is open, so a lock and its unlock can share
  // a pair only because no device is present to be locked.
  EXPECT_EQ(std::pair(m_pContext->LockDX9(), m_pContext->UnlockDX9()),
            std::pair(ZEV_NOT_INITIALIZED, ZEV_NOT_INITIALIZED));
  EXPECT_EQ(std::pair(m_pContext->LockDX11(), m_pContext->UnlockDX11()),
            std::pair(ZEV_NOT_IMPLEMENTED, ZEV_NOT_INITIALIZED));
  EXPECT_EQ(std::pair(m_pContext->LockOpenCL(), m_pContext->UnlockOpenCL()), std::pair(ZEV_OK, ZEV_OK));
  EXPECT_EQ(m_pContext->GetDX9(ZEV_DX9), nullptr);
  EXPECT_EQ(m_pContext->GetDX11(ZEV_DX11_0), nullptr);
  EXPECT_EQ(m_pContext->GetOpenCLContext(), nullptr);
}

TEST_F(ContextDevices, OnlyAnUnknownMemoryTypeIsReported) {
  const TraceCapture trace;
  // Of these ten values only 0 and 8 are expected in the trace. The other eight also yield null,
  // but silently.
  for (const int32_t type : {0, 2, 3, 4, 5, 6, 7, 8, 101, 102}) {
    EXPECT_EQ(m_pContext->GetDevice(static_cast<ZEV_MEMORY_TYPE>(type)), nullptr) << type;
  }
  // ElementsAre demands exactly these messages in this order, so an extra message for one of the
  // other types fails the test too.
  EXPECT_THAT(trace.Messages(),
              testing::ElementsAre("GetDevice: Unknown memory type '0'", "GetDevice: Unknown memory type '8'"));
}

TEST_F(ContextDevices, TheFirstDeviceOfATypeStaysUntilTerminate) {
  const auto pFirst = MakeD3D11Device();
  const auto pSecond = MakeD3D11Device();
  ASSERT_EQ(m_pContext->InitDX11(pFirst.Get(), ZEV_DX11_0), ZEV_OK);
  EXPECT_EQ(m_pContext->InitDX11(pSecond.Get(), ZEV_DX11_0), ZEV_ALREADY_INITIALIZED);
  EXPECT_EQ(m_pContext->GetDX11(ZEV_DX11_0), pFirst.Get());

  // Holding a reference keeps the old host device alive past Terminate, so a new one cannot be
  // created at the same address and spoil the EXPECT_NE below.
  const ZEVDevicePtr pFirstHost = m_pContext->GetDevice(ZEV_MEMORY_HOST);
  EXPECT_EQ(m_pContext->GetDeviceHost(), pFirstHost);
  EXPECT_EQ(m_pContext->Terminate(), ZEV_OK);
  EXPECT_NE(m_pContext->GetDeviceHost(), pFirstHost);
  ASSERT_EQ(m_pContext->InitDX11(pSecond.Get(), ZEV_DX11_0), ZEV_OK);
  EXPECT_EQ(m_pContext->GetDX11(ZEV_DX11_0), pSecond.Get());
}

TEST_F(ContextDevices, AFailedInitLeavesNoDeviceAndMayBeRepeated) {
  const TraceCapture trace;
  // This failure is used up by one call, which is why the second InitDX9 succeeds without any
  // reset.
  emulator::FailCall("CreateDeviceEx");
  EXPECT_EQ(m_pContext->InitDX9(nullptr), ZEV_FAIL);
  EXPECT_TRUE(trace.Contains("ZEV_FAIL: pDeviceDX9->Init(pDX9Device)"));
  EXPECT_EQ(m_pContext->GetDevice(ZEV_MEMORY_DX9), nullptr);
  EXPECT_EQ(m_pContext->InitDX9(nullptr), ZEV_OK);
  EXPECT_NE(m_pContext->GetDX9(ZEV_DX9_EX), nullptr);
}

TEST_F(ContextDevices, InitFromAdapterInfoStartsAfreshAndStopsAtTheFirstDirect3DFailure) {
  // Reports the result together with the presence of the DX9 and DX11 devices, so each expectation
  // below shows how far the initialisation came.
  const auto init = [&](bool dx9, bool dx11, bool pyn) {
    const ZEV_RESULT result = m_pContext->InitFromAdapterInfo(nullptr, dx9, dx11, false, true, pyn, pyn);
    return std::tuple(result, m_pContext->GetDevice(ZEV_MEMORY_DX9) != nullptr,
                      m_pContext->GetDevice(ZEV_MEMORY_DX11) != nullptr);
  };
  EXPECT_EQ(init(true, true, true), std::tuple(ZEV_OK, true, true));  // though the compute library is missing
  // Asking for no device succeeds and removes the two that the previous call had created.
  EXPECT_EQ(init(false, false, false), std::tuple(ZEV_OK, false, false));
  emulator::FailCall("CreateDeviceEx");
  // DX9 comes first, so its failure means that DX11 is not there either, though it was asked for.
  EXPECT_EQ(init(true, true, false), std::tuple(ZEV_FAIL, false, false));
  emulator::FailCall("D3D11CreateDevice", E_FAIL, 1, emulator::kForever);
  // The single DX9 failure is spent, so DX9 succeeds and stays in place when DX11 fails after it.
  EXPECT_EQ(init(true, true, false), std::tuple(ZEV_FAIL, true, false));
}

TEST_F(ContextDevices, ALockedDeviceDoesNotLockTheContext) {
  ASSERT_EQ(m_pContext->InitDX11(nullptr, ZEV_DX11_0), ZEV_OK);
  ASSERT_EQ(m_pContext->LockDX11(), ZEV_OK);
  std::atomic<bool> held = true;
  // The destructor of a future from std::async waits for its thread. From here to the unlock the
  // checks must therefore be EXPECT and not ASSERT: an early return would keep the lock and hang
  // the test.
  auto waiter = std::async(std::launch::async, [&] {
    m_pContext->LockDX11();
    EXPECT_FALSE(held);
    m_pContext->UnlockDX11();
  });
  // A timeout means that the waiter is still blocked in LockDX11.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  // Neither the holder of the device's lock nor the thread that waits for it is in the way.
  EXPECT_NE(std::async(std::launch::async, [&] { return m_pContext->GetDeviceHost(); }).get(), nullptr);
  // Cleared before the unlock. In the other order the waiter could get the lock and still read
  // true.
  held = false;
  EXPECT_EQ(m_pContext->UnlockDX11(), ZEV_OK);
}

TEST_F(ContextDevices, DataStaysUsableAfterTerminateAndMayBeReleasedAfterTheContext) {
  ASSERT_EQ(m_pContext->InitDX11(nullptr, ZEV_DX11_0), ZEV_OK);
  const ZEVSurfaceExPtr pOld = MakeSurface(m_pContext, ZEV_MEMORY_DX11, ZEV_SURFACE_NV12, 16, 8);
  // Filled before Terminate, so the copy below proves that the pixels of the old device survived
  // it.
  const Picture picture = FillSurface(pOld, 1);
  ZEVBufferPtr pBuffer;
  ASSERT_EQ(m_pContext->AllocBuffer(ZEV_MEMORY_HOST, 1 << 20, pBuffer.Receive()), ZEV_OK);

  m_pContext->Terminate();
  ASSERT_EQ(m_pContext->InitDX11(nullptr, ZEV_DX11_0), ZEV_OK);
  const ZEVSurfaceExPtr pNew = MakeSurface(m_pContext, ZEV_MEMORY_DX11, ZEV_SURFACE_NV12, 16, 8);
  // Source and target belong to different DX11 devices, one from before Terminate and one from
  // after. With zero for width and height the whole picture arrives, as the next check shows.
  EXPECT_EQ(pOld->CopySurfaceRegion(pNew, 0, 0, 0, 0, 0, 0), ZEV_OK);
  EXPECT_EQ(ReadSurface(pNew), picture);
  // The surfaces and the buffer are locals, so they are released after this, when the test
  // returns.
  m_pContext = nullptr;
}

// The event that times the release is logged last of all, under a name that lies in the device.
TEST_F(ContextDevices, ADeviceOutlivesTheReleaseOfTheRecordThatHeldItLast) {
  ASSERT_EQ(m_pContext->InitFromAdapterInfo(nullptr, true, true, false, false, false, false), ZEV_OK);
  std::vector<ZEVSurfaceData> records;
  for (const ZEV_MEMORY_TYPE type : {ZEV_MEMORY_HOST, ZEV_MEMORY_DX9, ZEV_MEMORY_DX11}) {
    // The address from emplace_back is used for this one call only, since the next emplace_back
    // may move the records.
    ASSERT_EQ(m_pContext->GetDevice(type)->CreateSurface(ZEV_SURFACE_NV12, 2, 2, &records.emplace_back()), ZEV_OK);
  }
  // From here on the pDevice references in the records are what the test has left to keep the
  // devices alive.
  m_pContext = nullptr;

  ZEVPerformanceMonitorLogger* pLogger = ZEVPerformanceMonitorLogger::Get();
  pLogger->SetName(ScratchFolder().c_str());
  pLogger->Start();
  // The call goes through the reference inside the record that is being released, so the device
  // may lose its last reference while its own method is still running.
  for (ZEVSurfaceData& record : records) record.pDevice->ReleaseSurface(&record, ZEV_SURFACE_ORIGIN_ALLOCATED);
  pLogger->Stop();

  const std::string log = ReadText(ScratchFolder() / "perf_events.csv");
  // The commas on both sides make the name match as a whole field of the log.
  for (const char* event : {",HOST.ReleaseSurface,", ",DX9.ReleaseSurface,", ",DX11.ReleaseSurface,"}) {
    EXPECT_THAT(log, testing::HasSubstr(event));
  }
}

}  // namespace
}  // namespace zev::test
