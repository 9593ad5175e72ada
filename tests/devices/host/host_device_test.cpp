/*
 * Checks the device that keeps buffers and surfaces in ordinary memory: how its blocks are laid
 * out, kept for reuse and given back, how planes are placed in a block, and which sizes and
 * regions it refuses. The fixture takes the host device from a fresh context for each case.
 * Whether a block was kept or freed is read from the state of its pages, so those checks need
 * blocks large enough to have pages of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

#include "devices/host/device_host_impl.h"
#include "support/surfaces.h"

namespace zev::test {
namespace {

constexpr size_t kMegabyte = 1 << 20;

// Asks the system about the page without touching it, so it may be given a pointer that was
// already freed. For a small heap block the answer means little, as its page can stay committed
// after the block is gone.
bool IsCommitted(const void* pMemory) {
  MEMORY_BASIC_INFORMATION region{};
  return VirtualQuery(pMemory, &region, sizeof(region)) != 0 && region.State == MEM_COMMIT;
}

class HostDevice : public testing::Test {
 protected:
  uint8_t* Alloc(size_t size) {
    void* pMemory = nullptr;
    EXPECT_EQ(m_pDevice->AllocBuffer(size, &pMemory), ZEV_OK);
    return static_cast<uint8_t*>(pMemory);
  }

  // Allocates that many blocks at once, releases them in order, and answers which of them the device kept.
  std::vector<bool> KeptOf(size_t count, size_t size) {
    // All blocks are allocated before the first release, or a later Alloc would just get the
    // earlier block back.
    std::vector<uint8_t*> blocks(count);
    for (uint8_t*& pBlock : blocks) pBlock = Alloc(size);
    std::vector<bool> kept(count);
    for (uint8_t* pBlock : blocks) m_pDevice->ReleaseBuffer(pBlock, false);
    // Asked only after the last release, because each release can push out a block that was kept
    // before.
    std::transform(blocks.begin(), blocks.end(), kept.begin(), IsCommitted);
    return kept;
  }

  // Must stay above m_pDevice, whose initialiser uses it.
  ZEVContextExPtr m_pContext = MakeContext();
  ZEVDevicePtr m_pDevice = m_pContext->GetDeviceHost();
};

// Above what the device keeps for reuse, a block has pages of its own. A small one lies in the heap.
TEST_F(HostDevice, ABlockHasItsHeaderAndGuardAndIsFreedUnlessAttached) {
  const Bytes kGuard = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  constexpr size_t kPaged = 33 * kMegabyte;
  uint8_t* pMemory = Alloc(kPaged);
  // The block starts on a page and its header takes the first 32 bytes, so the caller's pointer
  // sits 32 bytes into the page.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pMemory) % 4096, 32U);
  EXPECT_EQ(Bytes(pMemory + kPaged, pMemory + kPaged + 16), kGuard);
  // With true the memory counts as attached and is left alone, so the same pointer can be released
  // properly afterwards.
  EXPECT_EQ(m_pDevice->ReleaseBuffer(pMemory, true), ZEV_OK);
  EXPECT_TRUE(IsCommitted(pMemory));
  EXPECT_EQ(m_pDevice->ReleaseBuffer(pMemory, false), ZEV_OK);
  EXPECT_FALSE(IsCommitted(pMemory));

  // The heap aligns to less than 32 bytes, so of several blocks at least one would show it.
  std::vector<uint8_t*> small;
  // Sizes that are mostly no multiple of anything useful show that the guard follows the requested
  // size, not a rounded one. All eight blocks stay allocated so that their addresses differ.
  for (size_t size = 100; size < 108; ++size) {
    small.push_back(Alloc(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small.back()) % 32, 0U);
    EXPECT_EQ(Bytes(small.back() + size, small.back() + size + 16), kGuard);
  }
  for (uint8_t* pBlock : small) EXPECT_EQ(m_pDevice->ReleaseBuffer(pBlock, false), ZEV_OK);
  EXPECT_EQ(m_pDevice->AllocBuffer(100, nullptr), ZEV_INVALID_ARG);
}

TEST_F(HostDevice, ALargeBlockIsReusedAsItWasLeftAndGoesWithTheDevice) {
  uint8_t* pFirst = Alloc(11'000'000);
  pFirst[5] = 42;
  m_pDevice->ReleaseBuffer(pFirst, false);
  // One byte more than the pooled block. It must not be handed pFirst, which the next call of the
  // exact size then receives.
  uint8_t* pLarger = Alloc(11'000'001);
  uint8_t* pAgain = Alloc(11'000'000);
  uint8_t* pAnother = Alloc(11'000'000);
  EXPECT_EQ(pAgain, pFirst);
  // A reused block is not cleared, so callers cannot count on zeroes.
  EXPECT_EQ(pAgain[5], 42);
  EXPECT_NE(pAnother, pFirst);

  // Together about 33 million bytes in three blocks, which the device keeps. Their pages go only
  // when the device does.
  for (uint8_t* pBlock : {pLarger, pAgain, pAnother}) m_pDevice->ReleaseBuffer(pBlock, false);
  m_pDevice = nullptr;
  m_pContext->Terminate();
  for (uint8_t* pBlock : {pLarger, pAgain, pAnother}) EXPECT_FALSE(IsCommitted(pBlock));
}

TEST_F(HostDevice, KeepsOnlyTheNewestBlocksWithinItsBounds) {
  // Six blocks exceed the count: the four newest stay.
  EXPECT_THAT(KeptOf(6, kMegabyte), testing::ElementsAre(false, false, true, true, true, true));
  // Here the total size decides: three blocks make 36 MB, and dropping the oldest leaves 24.
  // Blocks left over from the line above are older still and go first, so they do not change the
  // answers.
  EXPECT_THAT(KeptOf(3, 12 * kMegabyte), testing::ElementsAre(false, true, true));
  EXPECT_THAT(KeptOf(1, 33 * kMegabyte), testing::ElementsAre(false));
  // The smallest size that is kept, and so the smallest with pages of its own, which go back when it is dropped.
  EXPECT_THAT(KeptOf(5, HostBlockAllocator::kSmallestKeptSize), testing::ElementsAre(false, true, true, true, true));
}

TEST_F(HostDevice, ThreadsNeverShareAReusedBlock) {
  const auto work = [&](uint8_t mark) {
    for (int i = 0; i < 2000; ++i) {
      // Volatile, so that the compiler really reads the byte again instead of reusing the mark it
      // has just stored.
      volatile uint8_t* pBlock = Alloc(kMegabyte);
      *pBlock = mark;
      // Keeps the pool busy with blocks of the same size while pBlock is held. If both threads
      // were given one block, the other's mark would show up in it.
      m_pDevice->ReleaseBuffer(Alloc(kMegabyte), false);
      // The plus turns the byte into an int, so that a failure prints a number and not a
      // character.
      ASSERT_EQ(+*pBlock, mark);
      m_pDevice->ReleaseBuffer(const_cast<uint8_t*>(pBlock), false);
    }
  };
  std::thread other(work, 1);
  work(2);
  other.join();
}

TEST_F(HostDevice, BufferCopiesApplyTheOffsetOfTheDeviceSide) {
  Bytes from{1, 2, 3, 4};
  Bytes to(6);
  // The three copies give to[0] = from[3] = 4, then to[2] = from[0] = 1, then to[4] and to[5] =
  // from[1] and from[2] = 2 and 3.
  EXPECT_EQ(m_pDevice->CopyBufferToHost(to.data(), from.data(), 3, 1, true), ZEV_OK);
  EXPECT_EQ(m_pDevice->CopyBufferFromHost(to.data(), 2, from.data(), 1, true), ZEV_OK);
  EXPECT_EQ(m_pDevice->CopyBuffer(to.data(), 4, from.data(), 1, 2), ZEV_OK);
  EXPECT_EQ(to, (Bytes{4, 0, 1, 0, 2, 3}));
}

TEST_F(HostDevice, PlanesFollowEachOtherInOneBlock) {
  using Entries = std::array<int32_t, 4>;
  const auto offset = [](const ZEVSurfaceData& data, int plane) {
    return static_cast<uint8_t*>(data.native[plane]) - static_cast<uint8_t*>(data.native[0]);
  };

  ZEVSurfaceData data;
  ASSERT_EQ(m_pDevice->CreateSurface(ZEV_SURFACE_NV12, 1920, 1080, &data), ZEV_OK);
  // 1920 by 1080 is rounded up to 2048 by 1088. The chroma plane has half of each, but two bytes
  // to a pixel, so its pitch is 2048 again.
  EXPECT_EQ(data.pPlanesWidth, (Entries{2048, 1024}));
  EXPECT_EQ(data.pPlanesHeight, (Entries{1088, 544}));
  EXPECT_EQ(data.pitch, (Entries{2048, 2048}));
  // The chroma plane starts right after the luma plane: 2048 * 1088 bytes.
  EXPECT_EQ(offset(data, 1), 2'228'224);
  EXPECT_EQ(m_pDevice->ReleaseSurface(&data, ZEV_SURFACE_ORIGIN_ALLOCATED), ZEV_OK);

  // Exactly enough: 4 rows of 16 bytes, then two chroma planes of 2 rows of 8 bytes, which start
  // at 64 and 80.
  Bytes memory(96);
  ASSERT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_YV12, 10, 4, 16, memory.data(), &data), ZEV_OK);
  EXPECT_EQ(data.pitch, (Entries{16, 8, 8}));
  EXPECT_EQ(offset(data, 1), 64);
  EXPECT_EQ(offset(data, 2), 80);

  // The record is now all that holds the device.
  ZEVDevice* pDevice = m_pDevice;
  m_pDevice = nullptr;
  m_pContext->Terminate();
  // This may drop the last reference to the device, so pDevice is not used afterwards.
  EXPECT_EQ(pDevice->ReleaseSurface(&data, ZEV_SURFACE_ORIGIN_ATTACHED), ZEV_OK);
  EXPECT_FALSE(data.pDevice);
  EXPECT_EQ(data.native[0], nullptr);
}

TEST_F(HostDevice, RefusesSurfacesThatAreEmptyNegativeOrWouldWrap) {
  ZEVSurfaceData data;
  // The large sizes catch 32-bit arithmetic: rounding INT32_MAX up overflows, 2^30 pixels of 4
  // bytes make a pitch of 2^32, and 131072 * 32784 bytes exceed 2^32 by 2097152 although the pitch
  // itself fits.
  const ZEVSize sizes[] = {{0, 8}, {8, -8}, {-300, 8}, {INT32_MAX, 8}, {8, INT32_MAX}, {1 << 30, 16}, {32768, 32784}};
  for (const ZEVSize size : sizes) {
    EXPECT_EQ(m_pDevice->CreateSurface(ZEV_SURFACE_BGRA, size.width, size.height, &data), ZEV_INVALID_ARG)
        << size.width << 'x' << size.height;
  }
  EXPECT_EQ(m_pDevice->CreateSurface(ZEV_SURFACE_UNKNOWN, 8, 8, &data), ZEV_INVALID_ARG);

  uint8_t memory[64];
  // Four BGRA pixels need 16 bytes, so a pitch of 15 is one too short.
  EXPECT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_BGRA, 4, 4, 15, memory, &data), ZEV_INVALID_ARG);
  EXPECT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_NV12, 4, 4, INT32_MAX, memory, &data), ZEV_INVALID_ARG);
  EXPECT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_UNKNOWN, 4, 4, 16, memory, &data), ZEV_INVALID_ARG);
  EXPECT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_BGRA, 4, 4, 16, nullptr, &data), ZEV_INVALID_POINTER);
  EXPECT_FALSE(data.pDevice);
}

TEST_F(HostDevice, CopiesRoundOddOriginsUpAndRefuseRegionsThatDoNotFit) {
  Bytes from(8 * 6 * 3 / 2);
  // Every byte holds its own offset, so the expected bytes below can be read as positions: 48
  // bytes of luma, then 24 of chroma.
  std::iota(from.begin(), from.end(), 0);
  Bytes to(2 * 2 * 3 / 2);
  ZEVSurfaceData src;
  ZEVSurfaceData dst;
  ASSERT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_NV12, 8, 6, 0, from.data(), &src), ZEV_OK);
  ASSERT_EQ(m_pDevice->AttachInnerSurface(ZEV_SURFACE_NV12, 2, 2, 0, to.data(), &dst), ZEV_OK);
  dst.pitch = {};  // as in the mapping of a Direct3D surface

  // Origin (3, 3) becomes (4, 4) and the size becomes 2 by 2. Luma then comes from 4 * 8 + 4 = 36
  // and from 44, chroma from 48 + 2 * 8 + 4 = 68.
  EXPECT_EQ(m_pDevice->CopySurfaceRegion(&dst, 0, 0, &src, 3, 3, 1, 1), ZEV_OK);
  EXPECT_EQ(m_pDevice->CopySurfaceRegion(&dst, 0, 0, &src, 0, 0, 0, 2), ZEV_INVALID_ARG);
  EXPECT_EQ(m_pDevice->CopySurfaceRegion(&dst, 0, 0, &src, -1, 0, 2, 2), ZEV_INVALID_ARG);
  // Row 5 plus one row would fit in 6, but 5 is rounded up to 6, where nothing is left.
  EXPECT_EQ(m_pDevice->CopySurfaceRegion(&dst, 0, 0, &src, 0, 5, 2, 1), ZEV_INVALID_ARG);
  EXPECT_EQ(m_pDevice->CopySurfaceRegion(&dst, 0, 0, &src, 0, 0, 4, 2), ZEV_INVALID_ARG);
  // Compared after the refused copies, so it also shows that they wrote nothing.
  EXPECT_EQ(to, (Bytes{36, 37, 44, 45, 68, 69}));

  ZEVSurfaceData view;
  EXPECT_EQ(m_pDevice->MapSurfaceToHost(&src, &view, 6, 0, 4, 2, true, false, nullptr), ZEV_INVALID_ARG);
}

TEST_F(HostDevice, ARegionMayMoveOverItself) {
  // One move goes down and to the right, the other up and to the left, so no fixed order of rows
  // and bytes could serve both.
  for (const ZEVPoint from : {ZEVPoint{0, 0}, ZEVPoint{2, 2}}) {
    const ZEVSurfaceExPtr pSurface = MakeSurface(m_pContext, ZEV_MEMORY_HOST, ZEV_SURFACE_BGRA, 8, 8);
    Picture expected = FillSurface(pSurface, 1);
    expected.Paste(expected.Cut(from.x, from.y, 6, 6), 1, 1);
    EXPECT_EQ(pSurface->CopySurfaceRegion(pSurface, 1, 1, from.x, from.y, 6, 6), ZEV_OK);
    EXPECT_EQ(ReadSurface(pSurface), expected);
  }
}

TEST_F(HostDevice, HasTheCountersThatTheContextAskedForBeforehand) {
  const auto hasCounters = [this] {
    // Builds a new device each time, since the flags are looked at when the device is made.
    const auto pDevice = ZEVMakeObject<ZEVDeviceHostImpl>(m_pContext.Get());
    return std::pair{pDevice->GetCounterCPU() != nullptr, pDevice->GetCounterGPU() != nullptr};
  };
  EXPECT_EQ(hasCounters(), std::pair(false, false));
  m_pContext->SetReservedFlag(true);
  EXPECT_EQ(hasCounters(), std::pair(false, true));
  m_pContext->SetReservedFlag(false);
  m_pContext->SetPerformanceMonitoring(true);
  EXPECT_EQ(hasCounters(), std::pair(true, true));

  const auto pDevice = ZEVMakeObject<ZEVDeviceHostImpl>(m_pContext.Get());
  EXPECT_STREQ(pDevice->GetCounterGPU()->GetName(), "ZEVDevice.HOST.GPU");

  uint8_t pixel = 0;
  ZEVSurfaceData data;
  // The only measured call on this device, hence the single counter below.
  ASSERT_EQ(pDevice->AttachInnerSurface(ZEV_SURFACE_GRAY8, 1, 1, 1, &pixel, &data), ZEV_OK);
  ZEVPerformanceCounter* pCounter = pDevice->GetCounterCPU();
  EXPECT_STREQ(pCounter->GetName(), "ZEVDevice.HOST.CPU");
  ASSERT_EQ(pCounter->GetCounterCount(), 1);
  EXPECT_STREQ(pCounter->GetCounterName(0), "AdjustInnerSurface");
}

}  // namespace
}  // namespace zev::test
