/*
 * Checks buffer, surface, image and attachment calls of the device against byte-exact copies kept
 * on the host. A typical case fills a device object with known content, applies an operation to it
 * and the same change to an expected copy, then reads the object back and compares it as a whole,
 * so a write outside the range shows up as well as a missing one. The emulator counts driver calls
 * and live objects and makes chosen calls fail, which is how kernel launches, references and error
 * paths are observed.
 */
#include <algorithm>
#include <numeric>
#include <thread>

#include "devices/opencl/compute_test.h"
#include "support/latch.h"

namespace zev::test {
namespace {

using ComputeMemory = ComputeTest;

// Byte i holds i + 1, so at the size of 250 used here the values run from 1 to 250: none is zero
// and none repeats, and a cleared or misplaced byte is visible.
Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), 1);
  return bytes;
}

TEST_F(ComputeMemory, BufferFillsAndCopiesChangeTheirRangeOnly) {
  for (ZEV_MEMORY_TYPE type : {ZEV_MEMORY_OPENCL, ZEV_MEMORY_PYN_DX9}) {
    const Compute compute(type);
    Bytes expected = Counting(250);
    const ZEVBufferPtr source = compute.Buffer(expected);
    const ZEVBufferPtr buffer = compute.Buffer(expected);
    void* pBuffer = buffer->GetNative();

    const uint8_t zero = 0;
    // Compared as a difference, since earlier launches are counted too. With plain OpenCL memory a
    // zero fill must run a kernel, with the DX9 type it must not.
    const int launches = emulator::CallCount("clEnqueueNDRangeKernel");
    EXPECT_EQ(ZEV_OK, compute.device->FillBuffer(pBuffer, 3, 65, &zero, 1));
    EXPECT_EQ(type == ZEV_MEMORY_OPENCL, emulator::CallCount("clEnqueueNDRangeKernel") > launches);
    std::fill_n(&expected[3], 65, 0);

    const uint8_t pattern[] = {0, 9};
    EXPECT_EQ(ZEV_OK, compute.device->FillBuffer(pBuffer, 140, 4, pattern, 2));
    std::ranges::copy(Bytes{0, 9, 0, 9}, &expected[140]);
    EXPECT_EQ(ZEV_OK, compute.device->CopyBuffer(pBuffer, 150, source->GetNative(), 10, 3));
    std::ranges::copy(Bytes{11, 12, 13}, &expected[150]);
    EXPECT_EQ(ZEV_OK, compute.device->CopyBufferFromHost(pBuffer, 200, pattern, 2, false));
    std::ranges::copy(pattern, &expected[200]);
    EXPECT_EQ(ZEV_OK, compute.device->ZeroBuffer(pBuffer, 249, 1));
    expected[249] = 0;

    // 249 + 2 ends one byte past the 250, and 251 starts past them. In the last two pairs offset
    // plus size wraps round to 1, so a check of the sum alone would let them through.
    const std::pair<size_t, size_t> outside[] = {{249, 2}, {251, 1}, {2, SIZE_MAX}, {SIZE_MAX, 2}};
    for (const auto& [offset, size] : outside) {
      EXPECT_EQ(ZEV_OPENCL_FAILED, compute.device->ZeroBuffer(pBuffer, offset, size)) << offset;
    }
    EXPECT_EQ(ZEV_INVALID_ARG, compute.device->ZeroBuffer(nullptr, 0, 1));
    EXPECT_EQ(expected, compute.Read(pBuffer, expected.size()));

    Bytes part(2);
    EXPECT_EQ(ZEV_OK, compute.device->CopyBufferToHost(part.data(), pBuffer, 151, 2, true));
    EXPECT_EQ((Bytes{12, 13}), part);
  }
}

TEST_F(ComputeMemory, ZeroFillsOnTwoThreadsDoNotMixTheirArguments) {
  constexpr size_t kSize = 2000;
  const Compute compute;
  Latch ready(2);
  const auto zeroEveryOtherByte = [&](size_t first) {
    Bytes expected(kSize, 1);
    const ZEVBufferPtr buffer = compute.Buffer(expected);
    // Meeting here, with both buffers made, lets the two runs of 1000 single-byte fills overlap.
    // One thread clears even offsets and the other odd ones, each in its own buffer on the shared
    // device, so an argument taken from the other thread leaves a wrong byte.
    ready.ArriveAndWait();
    for (size_t at = first; at < kSize; at += 2) {
      EXPECT_EQ(ZEV_OK, compute.device->ZeroBuffer(buffer->GetNative(), at, 1));
      expected[at] = 0;
    }
    EXPECT_EQ(expected, compute.Read(buffer->GetNative(), kSize));
  };
  // Declared last, so it is joined before the latch and the device that it uses by reference are
  // destroyed.
  const std::jthread other(zeroEveryOtherByte, 0);
  zeroEveryOtherByte(1);
}

TEST_F(ComputeMemory, AnAttachedBufferIsRetainedAndGivenBackOnce) {
  const Compute compute;
  const int before = emulator::LiveObjectCount("cl_mem");
  ZEVBufferPtr owner = compute.Buffer({1, 2, 3});
  void* pBuffer = owner->GetNative();
  ASSERT_EQ(ZEV_OK, compute.device->AttachInnerBuffer(3, pBuffer));
  // From here on only the reference taken by AttachInnerBuffer keeps the memory alive for the read
  // below.
  owner = nullptr;
  EXPECT_EQ((Bytes{1, 2, 3}), compute.Read(pBuffer, 3));
  EXPECT_EQ(ZEV_OK, compute.device->ReleaseBuffer(pBuffer, true));
  EXPECT_EQ(before, emulator::LiveObjectCount("cl_mem"));
}

TEST_F(ComputeMemory, ABlockingCopyThatDidNotArriveIsAFailure) {
  const Compute compute;
  const ZEVBufferPtr buffer = compute.Buffer({1, 2, 3});
  Bytes host(3);
  const auto read = [&] { return compute.device->CopyBufferToHost(host.data(), buffer->GetNative(), 0, 3, true); };

  emulator::FailCall("clWaitForEvents");
  EXPECT_EQ(ZEV_OPENCL_FAILED, read());

  // The queue is flushed after the copy is enqueued, so that is when to abort it.
  QueueGate gate(compute.device);
  // Taken before the thread starts: read inside the thread, it might already include the flush,
  // and the loop would not end.
  const int flushes = emulator::CallCount("clFlush");
  const std::jthread aborter([&] {
    while (emulator::CallCount("clFlush") == flushes) std::this_thread::yield();
    gate.Open(CL_OUT_OF_RESOURCES);
  });
  EXPECT_EQ(ZEV_OPENCL_FAILED, read());
}

TEST_F(ComputeMemory, SurfaceCopiesAndMappingsChangeTheirRegionOnlyInEveryFormat) {
  for (ZEV_MEMORY_TYPE type : {ZEV_MEMORY_OPENCL, ZEV_MEMORY_PYN_DX11}) {
    const Compute compute(type);
    for (int32_t number = ZEV_SURFACE_NV12; number <= ZEV_SURFACE_RGBA_F16; ++number) {
      SCOPED_TRACE(number);
      const auto format = static_cast<ZEV_SURFACE_FORMAT>(number);
      // The three surfaces differ in size and content, so a mixed-up pitch or source shows. The
      // coordinates are even because a format such as NV12 has one chroma sample for two by two
      // pixels.
      const ZEVSurfaceExPtr src = compute.Surface(format, 22, 14);
      const ZEVSurfaceExPtr dst = compute.Surface(format, 30, 18);
      const ZEVSurfaceExPtr host = MakeSurface(compute.context, ZEV_MEMORY_HOST, format, 12, 8);
      const Picture fromDevice = FillSurface(src, 1);
      const Picture fromHost = FillSurface(host, 2);
      Picture expected = FillSurface(dst, 3);

      ASSERT_EQ(ZEV_OK, src->CopySurfaceRegion(dst, 4, 2, 6, 4, 10, 6));
      expected.Paste(fromDevice.Cut(6, 4, 10, 6), 4, 2);
      ASSERT_EQ(ZEV_OK, host->CopySurfaceRegion(dst, 20, 12, 2, 2, 8, 4));
      expected.Paste(fromHost.Cut(2, 2, 8, 4), 20, 12);
      EXPECT_EQ(expected, ReadSurface(dst));
    }
  }
}

TEST_F(ComputeMemory, AMappingHasAlignedPlanesAndWritesBackOnlyWhatItShould) {
  const Compute compute;
  const ZEVSurfaceExPtr surface = compute.Surface(ZEV_SURFACE_NV12, 128, 72);
  const Picture original = FillSurface(surface, 1);
  ZEVSurfaceData map;
  ZEVResourceHolderPtr holder;
  const auto mapRegion = [&](int32_t x, int32_t y, int32_t width, int32_t height, bool read, bool write) {
    return compute.device->MapSurfaceToHost(surface->GetSurfaceData(), &map, x, y, width, height, read, write,
                                            holder.Receive());
  };

  // Each 100-byte luma row is padded to 256 bytes, so 50 rows take 12,800 and chroma follows at
  // once. Plane widths count elements: 256 single bytes or 128 chroma pairs fill the same row.
  ASSERT_EQ(ZEV_OK, mapRegion(10, 20, 100, 50, true, false));
  auto* pLuma = static_cast<uint8_t*>(map.native[0]);
  EXPECT_EQ(pLuma + 12'800, map.native[1]);
  EXPECT_EQ((std::array{256, 128, 0, 0}), map.pPlanesWidth);
  EXPECT_EQ(original.planes[0][21 * 128 + 12], pLuma[256 + 2]);
  // The mapping was requested without write, so this change must not reach the surface, as the
  // last comparison checks.
  ++*pLuma;

  EXPECT_EQ(ZEV_INVALID_ARG, mapRegion(30, 0, 100, 2, false, true));
  EXPECT_EQ(ZEV_INVALID_ARG, mapRegion(0, -2, 2, 2, false, true));
  EXPECT_EQ(ZEV_INVALID_ARG, mapRegion(0, 0, 2, INT32_MAX, false, true));
  // The first plane is read and the second fails. Although write is set, the half-filled mapping
  // must not be written back, and no holder is handed out.
  emulator::FailCall("clEnqueueReadImage", CL_OUT_OF_RESOURCES, 2);
  EXPECT_EQ(ZEV_OPENCL_FAILED, mapRegion(0, 0, 128, 72, true, true));
  EXPECT_EQ(nullptr, holder.Get());
  EXPECT_EQ(original, ReadSurface(surface));
}

TEST_F(ComputeMemory, ViewsAndFillsReachTheImagesOwnBytes) {
  for (ZEV_MEMORY_TYPE type : {ZEV_MEMORY_OPENCL, ZEV_MEMORY_PYN_DX11}) {
    const Compute compute(type);
    ZEVSurfaceExPtr surface = compute.Surface(ZEV_SURFACE_NV12, 16, 8);
    const ZEVSurfaceData data = *surface->GetSurfaceData();
    Picture expected = FillSurface(surface, 1);

    const size_t origin[] = {1, 2, 0};
    const size_t region[] = {2, 1, 1};
    const cl_uint color[] = {10, 20, 30, 40};
    // Origin and region count pixels. A chroma pixel has two bytes, so column 1 of row 2 starts at
    // byte 2 * 16 + 2, and only the first two colour values are used.
    EXPECT_EQ(ZEV_OK, compute.device->FillImage(data.native[1], origin, region, color));
    std::ranges::copy(Bytes{10, 20, 10, 20}, &expected.planes[1][2 * 16 + 2]);

    void* pWide = nullptr;
    ASSERT_EQ(ZEV_OK,
              compute.device->ConvertImage(data.native[0], &pWide, ZEV_CHANNEL_ORDER_RGBA, ZEV_CHANNEL_TYPE_UINT8));
    // Seen as RGBA, a row of 16 luma bytes is 4 pixels wide, so the same origin now starts at byte
    // 4 and two pixels cover eight bytes.
    EXPECT_EQ(ZEV_OK, compute.device->FillImage(pWide, origin, region, color));
    std::ranges::copy(Bytes{10, 20, 30, 40, 10, 20, 30, 40}, &expected.planes[0][2 * 16 + 4]);
    EXPECT_EQ(ZEV_OK, compute.device->ReleaseConvertedImage(pWide));
    EXPECT_EQ(ZEV_INVALID_ARG,
              compute.device->ConvertImage(data.native[0], &pWide, ZEV_CHANNEL_ORDER{6}, ZEV_CHANNEL_TYPE_UINT8));

    void* pBuffer = nullptr;
    ASSERT_EQ(ZEV_OK, compute.device->ConvertImageToBuffer(data.native[0], &pBuffer));
    EXPECT_EQ(type != ZEV_MEMORY_OPENCL, emulator::CallCount("clCreateBufferFromImageQOR") != 0);
    EXPECT_EQ(ZEV_OK, compute.device->ZeroBuffer(pBuffer, 5 * data.pitch[0] + 3, 4));
    std::fill_n(&expected.planes[0][5 * 16 + 3], 4, 0);
    EXPECT_EQ(expected, ReadSurface(surface));

    // The buffer must keep the image's memory alive by itself. Its first 16 bytes are row 0
    // whatever the pitch is.
    surface = nullptr;
    EXPECT_EQ(Bytes(&expected.planes[0][0], &expected.planes[0][16]), compute.Read(pBuffer, 16));
    EXPECT_EQ(ZEV_OK, compute.device->ReleaseConvertedBuffer(pBuffer));
  }
}

TEST_F(ComputeMemory, AttachedImagesAreCheckedAndRetained) {
  const Compute compute;
  const Compute other;
  ZEVSurfaceExPtr owner = compute.Surface(ZEV_SURFACE_NV12, 16, 8);
  const ZEVSurfaceExPtr foreign = other.Surface(ZEV_SURFACE_NV12, 16, 8);
  const Picture picture = FillSurface(owner, 1);
  void* pLuma = owner->GetSurfaceData()->native[0];
  void* pChroma = owner->GetSurfaceData()->native[1];
  ZEVSurfacePtr attached;
  const auto attach = [&](int32_t width, int32_t height, void* pSecond) {
    void* planes[] = {pLuma, pSecond};
    return compute.context->CreateSurfaceFromOpenCLNative(ZEV_SURFACE_NV12, width, height, planes, attached.Receive(),
                                                          nullptr);
  };

  EXPECT_EQ(ZEV_INVALID_POINTER, attach(16, 8, nullptr));
  // Refused in turn: a chroma image of another context, a luma image in the place of chroma, and
  // sizes that exceed the images in width or in height.
  EXPECT_EQ(ZEV_OPENCL_FAILED, attach(16, 8, foreign->GetSurfaceData()->native[1]));
  EXPECT_EQ(ZEV_OPENCL_FAILED, attach(16, 8, pLuma));
  EXPECT_EQ(ZEV_OPENCL_FAILED, attach(18, 8, pChroma));
  EXPECT_EQ(ZEV_OPENCL_FAILED, attach(16, 10, pChroma));
  EXPECT_EQ(ZEV_INVALID_ARG, compute.device->ReleaseSurface(owner->GetSurfaceData(), ZEV_SURFACE_ORIGIN{3}));

  // A smaller size is accepted and shows the top left part. With owner gone, the attached surface
  // has to keep both images alive.
  ASSERT_EQ(ZEV_OK, attach(12, 6, pChroma));
  owner = nullptr;
  EXPECT_EQ(picture.Cut(0, 0, 12, 6), ReadSurface(attached));
}

TEST_F(ComputeMemory, ASurfaceMayHoldTheLastReferenceToItsDevice) {
  // The temporary Compute is destroyed at the end of this statement, so the surface alone keeps
  // the context. Dropping it must leave no driver object of any kind.
  ZEVSurfaceExPtr surface = Compute().Surface(ZEV_SURFACE_NV12, 16, 8);
  EXPECT_EQ(1, emulator::LiveObjectCount("cl_context"));
  surface = nullptr;
  EXPECT_EQ(0, emulator::LiveObjectCount());
}

}  // namespace
}  // namespace zev::test
