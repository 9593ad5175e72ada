/*
 * Checks the context's factory functions for surfaces and buffers: the geometry they produce, the
 * arguments they refuse and what they leave behind on failure. The fixture passes six numbers to a
 * factory, keeps the surface in m_pSurface and reads the same six numbers back from its first
 * plane, so a test can compare request and outcome directly. Observer calls are counted to show
 * that a release is announced once and a failed creation not at all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/surfaces.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

class ContextFactories : public testing::Test {
 protected:
  // x, y, width, height, hPitch and vPitch of the first plane.
  using Geometry = std::array<int32_t, 6>;

  ZEV_RESULT AllocWithCrop(ZEV_SURFACE_FORMAT format, const Geometry& g) {
    return m_pContext->AllocSurfaceWithCrop(ZEV_MEMORY_HOST, format, g[0], g[1], g[2], g[3], g[4], g[5],
                                            m_pSurface.Receive());
  }

  ZEV_RESULT Attach(ZEV_SURFACE_FORMAT format, const Geometry& g) {
    return m_pContext->CreateAttachedSurface(ZEV_MEMORY_HOST, format, g[0], g[1], g[2], g[3], g[4], g[5],
                                             m_memory.data(), m_pSurface.Receive());
  }

  // Without a surface the answer is six zeros, so a failed creation shows up as a mismatch and not
  // as a null dereference.
  Geometry Result() const {
    if (!m_pSurface) return {};
    ZEVPlane* p = m_pSurface->GetPlaneAt(0);
    return {p->GetOffsetX(), p->GetOffsetY(), p->GetWidth(), p->GetHeight(), p->GetHPitch(), p->GetVPitch()};
  }

  ZEVContextExPtr m_pContext = MakeContext();
  Bytes m_memory = Bytes(4096);
  CountingSurfaceObserver m_observer;
  // Declared last and so destroyed first: an attached surface points into m_memory and may still
  // call m_observer when it goes.
  ZEVSurfacePtr m_pSurface;
};

TEST_F(ContextFactories, AnAllocationHasRoomForBothTheCropAndThePitches) {
  // The host rounds widths up to 256 and heights to 16.
  EXPECT_EQ(AllocWithCrop(ZEV_SURFACE_NV12, {200, 12, 100, 6, 0, 0}), ZEV_OK);
  // The crop ends at 200 + 100 = 300 and 12 + 6 = 18, which round up to 512 and 32. NV12 has one
  // byte per pixel in its first plane, so the pitch is 512 as well.
  EXPECT_EQ(Result(), (Geometry{200, 12, 100, 6, 512, 32}));
  // Here the pitches ask for more than the crop does: 2048 bytes are 512 BGRA pixels, while the
  // crop ends at pixel 108. Both 512 and 48 are already multiples of the rounding steps and come
  // back unchanged.
  EXPECT_EQ(AllocWithCrop(ZEV_SURFACE_BGRA, {8, 4, 100, 6, 2048, 48}), ZEV_OK);
  EXPECT_EQ(Result(), (Geometry{8, 4, 100, 6, 2048, 48}));
}

TEST_F(ContextFactories, AttachedMemoryIsDescribedByItsPitchesAndCroppedUnlessTheSizeIsEmpty) {
  EXPECT_EQ(Attach(ZEV_SURFACE_BGRA, {2, 1, 6, 4, 0, 0}), ZEV_OK);
  // Pitches of zero are derived from the crop: (2 + 6) * 4 = 32 bytes and 1 + 4 = 5 rows.
  EXPECT_EQ(Result(), (Geometry{2, 1, 6, 4, 32, 5}));
  EXPECT_EQ(Attach(ZEV_SURFACE_BGRA, {2, 1, 0, 4, 64, 8}), ZEV_OK);
  // A width of zero turns the crop off, so the offsets are zero. The width is what remains of 2 +
  // 0, and the height is the vertical pitch of 8 instead of 1 + 4.
  EXPECT_EQ(Result(), (Geometry{0, 0, 2, 8, 64, 8}));

  ASSERT_EQ(m_pContext->CreateSurfaceFromHostNative(ZEV_SURFACE_NV12, 10, 4, 16, 6, m_memory.data(),
                                                    m_pSurface.Receive(), &m_observer),
            ZEV_OK);
  EXPECT_EQ(Result(), (Geometry{0, 0, 10, 4, 16, 6}));
  // The second plane starts after the full pitches of the first, 16 * 6 = 96 bytes, and not after
  // the visible 10 * 4.
  EXPECT_EQ(m_pSurface->GetPlaneAt(1)->GetNative(), &m_memory[96]);
  m_pSurface = nullptr;
  EXPECT_EQ(m_observer.calls, 1);
}

TEST_F(ContextFactories, SizesThatAreNegativeOrWouldWrapAreRefused) {
  // In the first two cases offset plus size is 6, so a check of the sum alone would miss the
  // negative part. The next two overflow when 8 is added to INT32_MAX. The last two reach 2^32 in
  // bytes, as 2^30 pixels of 4 bytes and as 2^16 * 2^16, which is zero in 32 bits.
  const Geometry refused[] = {
      {-2, 0, 8, 8, 0, 0},        {0, 8, 8, -2, 0, 0},      {INT32_MAX, 0, 8, 8, 0, 0},
      {0, INT32_MAX, 8, 8, 0, 8}, {0, 0, 1 << 30, 1, 0, 0}, {0, 0, 8, 8, 1 << 16, 1 << 16},
  };
  for (const Geometry& geometry : refused) {
    SCOPED_TRACE(testing::PrintToString(geometry));
    EXPECT_EQ(AllocWithCrop(ZEV_SURFACE_BGRA, geometry), ZEV_INVALID_ARG);
    EXPECT_EQ(Attach(ZEV_SURFACE_BGRA, geometry), ZEV_INVALID_ARG);
    EXPECT_FALSE(m_pSurface);
  }
  EXPECT_EQ(AllocWithCrop(ZEV_SURFACE_UNKNOWN, {0, 0, 8, 8, 64, 8}), ZEV_INVALID_ARG);  // no pixel size to divide by
}

TEST_F(ContextFactories, AFailureHandsOutNothingAndTellsNoObserver) {
  void* pData = m_memory.data();
  const TraceCapture trace;
  // The context has no OpenGL device, so the call ends before the host address passed as a texture
  // could matter.
  EXPECT_EQ(m_pContext->CreateSurfaceFromOpenGLNative(ZEV_SURFACE_BGRA, pData, m_pSurface.Receive(), &m_observer),
            ZEV_NO_DEVICE);
  EXPECT_TRUE(trace.Contains(
      "ZEV_NO_DEVICE: CreateAttachedSurface(ZEV_MEMORY_OPENGL, format, 0, 0, 0, 0, 0, 0, hGLTextureID, ppSurface)"));
  EXPECT_EQ(
      m_pContext->CreateSurfaceFromHostNative(ZEV_SURFACE_BGRA, 4, 4, 0, 0, nullptr, m_pSurface.Receive(), &m_observer),
      ZEV_INVALID_POINTER);
  EXPECT_FALSE(m_pSurface);

  // Every other argument is valid here, so the null out pointer is the one reason left to refuse.
  // The last call also brings an observer, which must not hear of it.
  const ZEV_RESULT withoutOutPointer[] = {
      ZEVCreateContext(nullptr),
      m_pContext->AllocBuffer(ZEV_MEMORY_HOST, 4, nullptr),
      m_pContext->CreateBufferFromHostNative(pData, 4, nullptr, nullptr),
      m_pContext->AllocAudioBuffer(ZEV_MEMORY_HOST, ZEVAF_U8, 1, 1, 1, nullptr),
      m_pContext->AllocSurface(ZEV_MEMORY_HOST, ZEV_SURFACE_BGRA, 4, 4, nullptr),
      m_pContext->AllocSurfaceWithCrop(ZEV_MEMORY_HOST, ZEV_SURFACE_BGRA, 0, 0, 4, 4, 0, 0, nullptr),
      m_pContext->CreateSurfaceFromHostNative(ZEV_SURFACE_BGRA, 4, 4, 0, 0, pData, nullptr, &m_observer),
  };
  EXPECT_THAT(withoutOutPointer, testing::Each(ZEV_INVALID_POINTER));
  EXPECT_EQ(m_observer.calls, 0);
}

}  // namespace
}  // namespace zev::test
