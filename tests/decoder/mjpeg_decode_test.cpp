// Motion JPEG from the DLL's export to pixels, on both engines.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/failing_malloc.h"
#include "support/mjpeg_fixtures.h"

namespace zev::test {
namespace {

using emulator::FailCall;

// Sends Motion JPEG frames through the decoder on each engine and compares the surfaces that come
// out with reference pictures. Beneath the decoder an emulated driver records submissions, counts
// calls and fails them on demand, so a test can check both ends. The usual path is Init, Submit,
// Take, and a second Init starts the same decoder over. What the tests share is the pool of six
// surfaces: one that is handed out without a copy returns only when its last reference goes, so
// holding and dropping surfaces steers what the decoder can accept.
constexpr int kPoolSize = 6;
// Also the distance between an input's time and that of its two-field frame: an input at 2000
// comes out at 2400.
constexpr int64_t kDuration = 400;

class MjpegDecode : public DriverTest, public ::testing::WithParamInterface<Engine> {
 protected:
  // Members are built before this body runs, so the recording begins with the decoder already
  // created.
  MjpegDecode() { emulator::StartRecording(); }

  // A failed ASSERT leaves only this helper, and the calling test runs on.
  void Init(int32_t width = 64, int32_t height = 48) {
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, width, height), ZEV_OK);
  }

  // Gives back the next waiting picture, which is this frame's only if no earlier one is still
  // queued. The result is null when nothing came out.
  ZEVSurfacePtr DecodeOne(const MjpegFrame& frame, int64_t pts = 0) {
    EXPECT_EQ(decoder.Submit(frame.data, pts, kDuration), ZEV_OK);
    return decoder.Take();
  }

  // How many pictures the decoder takes before it runs out of surfaces.
  int CountFreeSurfaces() {
    // Fills the pool without taking anything, so each accepted frame keeps one surface. The limit
    // of 200 ends the loop should the pool never run out.
    int count = 0;
    while (count < 200 && decoder.Submit(frames[0].data) == ZEV_OK) ++count;
    // Drops the pictures just made and so frees their surfaces again. Pictures that were waiting
    // before the count are lost too, so a test must take those it needs first.
    decoder->Flush();
    return count;
  }

  // The engines reach the driver through different interfaces, so a call to count or to fail has a
  // name for each.
  const char* Call(const char* pDirect3D11, const char* pDxva2) const {
    return GetParam() == Engine::Direct3D11 ? pDirect3D11 : pDxva2;
  }

  DecoderHarness decoder{GetParam(), ZEV_CODEC_MJPEG};
  const std::vector<MjpegFrame> frames = LoadMjpegClip("progressive");
  // Each element holds both fields of a frame, one JPEG image behind the other in the same buffer.
  const std::vector<MjpegFrame> twoField = LoadMjpegClip("two-field");
  // Larger than the 64x48 that Init asks for by default, hence the frame for tests of wrong sizes
  // and of growth.
  const MjpegFrame large = LoadMjpegClip("odd-size")[0];
};

INSTANTIATE_TEST_SUITE_P(, MjpegDecode, ::testing::ValuesIn(kEngines), ::testing::PrintToStringParamName());

TEST_P(MjpegDecode, EveryClipMatchesFFmpegInOrderWithItsTimesAndProperties) {
  for (const bool copy : {false, true}) {
    for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_NV12, ZEV_SURFACE_YUY2}) {
      for (const std::string_view name : kMjpegClips) {
        SCOPED_TRACE(::testing::Message() << name << ", format " << format << ", copy " << copy);
        const std::vector<MjpegFrame> clip = LoadMjpegClip(name);
        // Set before Init in each round, since the same decoder runs through all combinations.
        decoder->SetProperty(L"SurfaceCopy", copy);
        ASSERT_EQ(decoder->Init(format, clip[0].width, clip[0].height), ZEV_OK);
        for (size_t i = 0; i < clip.size(); ++i) {
          const ZEVBufferPtr pInput = MakeInput(decoder.Context(), clip[i].data, 1000 * i, kDuration);
          // A property of the caller's own, which has to come out on the surface made from this
          // input.
          pInput->SetProperty(L"Number", i);
          ASSERT_EQ(decoder->SubmitInput(pInput), ZEV_OK);
        }

        // The whole clip is in before the first picture is taken, so all its frames need surfaces
        // at the same time.
        const std::vector<ZEVSurfacePtr> surfaces = decoder.Drain();
        ASSERT_EQ(surfaces.size(), clip.size());
        for (size_t i = 0; i < clip.size(); ++i) {
          EXPECT_TRUE(ShowsFrame(surfaces[i], clip[i]));
          EXPECT_EQ(surfaces[i]->GetFormat(), format);
          EXPECT_EQ(surfaces[i]->GetMemoryType(), GetParam() == Engine::Dxva2 ? ZEV_MEMORY_DX9 : ZEV_MEMORY_DX11);
          EXPECT_EQ(surfaces[i]->GetPts(), 1000 * static_cast<int64_t>(i) + (clip[i].twoFields ? kDuration : 0));
          EXPECT_EQ(surfaces[i]->GetDuration(), kDuration);
          EXPECT_EQ(surfaces[i]->GetFrameType(), clip[i].twoFields ? 0x09000000 : 0);
          EXPECT_EQ(PropertyOf<size_t>(surfaces[i], L"Number"), i);
        }
      }
    }
  }
}

// Without a duration the gap to the last input stands for it, and a frame has the time of its second field, which
// comes one duration after the first: so each frame keeps a time of its own, in order.
TEST_P(MjpegDecode, TwoFieldFramesWithoutADurationKeepTimesOfTheirOwn) {
  Init();
  // Six inputs, as many as the pool has surfaces, because none is taken before the drain.
  for (const int64_t pts : {0, 2000, 4000, 6000, 8000, 10000}) {
    ASSERT_EQ(decoder.Submit(twoField[0].data, pts, 0), ZEV_OK);
  }
  std::vector<std::pair<int64_t, int64_t>> times;
  for (const ZEVSurfacePtr& pSurface : decoder.Drain()) times.emplace_back(pSurface->GetPts(), pSurface->GetDuration());
  // The second input has the gap 2000 - 0, so its time is 2000 + 2000 = 4000. The first has no
  // input before it, so its duration and its shift are both 0.
  EXPECT_THAT(times, ::testing::ElementsAre(std::pair(0, 0), std::pair(4000, 2000), std::pair(6000, 2000),
                                            std::pair(8000, 2000), std::pair(10000, 2000), std::pair(12000, 2000)));
}

TEST_P(MjpegDecode, EachFieldGoesToTheDriverWithItsOwnBlockAndBytes) {
  Init();
  const Bytes& data = twoField[0].data;
  const Bytes startOfImage = {0xFF, 0xD8};
  // Starts two bytes in to pass over the first field's own start marker, and so finds where the
  // second field begins.
  const auto second = std::search(data.begin() + 2, data.end(), startOfImage.begin(), startOfImage.end());
  ASSERT_EQ(decoder.Submit(data), ZEV_OK);
  ASSERT_EQ(decoder.Submit(frames[0].data), ZEV_OK);

  // The frame has 48 rows, so the last row is 47 for a whole frame and 23 for a field of 24. The
  // block is compared whole, so the bytes not set here must be zero.
  const auto block = [](uint8_t lastRow, uint8_t structure, uint8_t firstField) {
    Bytes bytes(44);
    bytes[8] = 63;
    bytes[10] = lastRow;
    bytes[17] = structure;
    bytes[18] = firstField;
    return bytes;
  };
  // The bytes of a two-field input are split exactly at the second start marker, with nothing
  // added, and the first part goes first. The progressive frame makes one submission, so two
  // inputs give three.
  const std::pair<Bytes, Bytes> expected[] = {{block(23, 2, 1), {data.begin(), second}},
                                              {block(23, 1, 0), {second, data.end()}},
                                              {block(47, 3, 0), frames[0].data}};
  const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
  ASSERT_EQ(submissions.size(), std::size(expected));
  for (size_t i = 0; i < submissions.size(); ++i) {
    ASSERT_EQ(submissions[i].buffers.size(), 2U);
    EXPECT_EQ(submissions[i].buffers[0].bytes, expected[i].first);
    EXPECT_EQ(submissions[i].buffers[1].bytes, expected[i].second);
  }
}

TEST_P(MjpegDecode, AnInputWaitsForASurfaceToComeBack) {
  Init();
  std::vector<ZEVSurfacePtr> held;
  // Without copies, each surface held here is one that the decoder cannot use again.
  for (int i = 0; i < kPoolSize; ++i) held.push_back(DecodeOne(twoField[0]));
  EXPECT_EQ(decoder.Submit(frames[1].data), ZEV_DECODER_NO_FREE_SURFACES);

  // A single surface from the middle is enough: the pool need not get them back in the order it
  // gave them.
  held[3] = nullptr;
  EXPECT_TRUE(ShowsFrame(DecodeOne(frames[1]), frames[1]));
  // The refused input must have left nothing behind; only its second submission made a picture.
  EXPECT_EQ(decoder.Take(), nullptr);
}

TEST_P(MjpegDecode, CopiesLeaveThePoolFree) {
  decoder->SetProperty(L"SurfaceCopy", true);
  Init();
  const ZEVSurfacePtr pCopy = DecodeOne(frames[1]);
  EXPECT_EQ(CountFreeSurfaces(), kPoolSize);
  // Compared after the count has drawn frames[0] into every pool surface, so a copy that shared
  // their memory would show the wrong picture.
  EXPECT_TRUE(ShowsFrame(pCopy, frames[1]));
}

TEST_P(MjpegDecode, AFrameHeldAcrossAFlushKeepsItsPixelsAndItsSurface) {
  Init();
  ZEVSurfacePtr pHeld = DecodeOne(frames[1]);
  // Stays in the queue, to give the flush a picture to discard.
  ASSERT_EQ(decoder.Submit(frames[2].data), ZEV_OK);
  decoder->Flush();
  EXPECT_EQ(decoder.Take(), nullptr);
  // The flush frees the waiting picture's surface but not the one held here, which leaves five.
  EXPECT_EQ(CountFreeSurfaces(), kPoolSize - 1);
  EXPECT_TRUE(ShowsFrame(pHeld, frames[1]));

  pHeld = nullptr;
  EXPECT_EQ(CountFreeSurfaces(), kPoolSize);
}

TEST_P(MjpegDecode, AFrameAfterAFlushGetsNoTimeOfTheFramesBeforeIt) {
  for (const wchar_t* mode : {L"Presentation", L"Sort", L"Decode"}) {
    SCOPED_TRACE(::testing::Message() << mode);
    decoder->SetProperty(L"TimestampMode", mode);
    Init();
    // These frames would have the times 800 and 400, both earlier than what follows, so a time
    // that outlived the flush would show in the first picture after it.
    for (const int64_t pts : {400, 0}) ASSERT_EQ(decoder.Submit(twoField[0].data, pts, kDuration), ZEV_OK);
    decoder->Flush();
    for (const int64_t pts : {9000, 8000}) ASSERT_EQ(decoder.Submit(frames[0].data, pts, kDuration), ZEV_OK);
    // Sorting gives the first picture the smaller time, 8000; the other modes keep 9000, which was
    // submitted first. The view compares the text of the mode and not its address.
    EXPECT_EQ(decoder.Take()->GetPts(), mode == std::wstring_view(L"Sort") ? 8000 : 9000);
  }
}

TEST_P(MjpegDecode, AFieldThatFailsCostsItsFrameAndNothingElse) {
  decoder->SetProperty(L"TimestampMode", L"Decode");
  decoder->SetProperty(L"OutputDecodeErrors", true);
  Init();
  struct Trouble {
    const char* pCall;
    // Each field takes two buffers, the block and the bytes, but is begun, executed and ended
    // once.
    int callsPerField;
    bool reported;
  };
  const Trouble troubles[] = {{Call("GetDecoderBuffer", "GetBuffer"), 2, false},
                              {Call("ReleaseDecoderBuffer", "ReleaseBuffer"), 2, false},
                              {Call("DecoderBeginFrame", "BeginFrame"), 1, true},
                              {Call("SubmitDecoderBuffers", "Execute"), 1, true},
                              {Call("DecoderEndFrame", "EndFrame"), 1, true}};
  for (const Trouble& trouble : troubles) {
    for (const int field : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << trouble.pCall << " of field " << field);
      // Picks the last such call of the field: for field 2 with two calls per field, the 4th.
      FailCall(trouble.pCall, E_FAIL, field * trouble.callsPerField);
      EXPECT_EQ(decoder.Submit(twoField[0].data, 1000, kDuration), ZEV_FAIL);
      EXPECT_EQ(decoder.Take(), nullptr);

      const ZEVSurfacePtr pNext = DecodeOne(twoField[1], 5000);
      ASSERT_TRUE(ShowsFrame(pNext, twoField[1]));
      // 5400, the frame's own time. One left over from the failed input would give 1400.
      EXPECT_EQ(pNext->GetPts(), 5000 + kDuration);
      // The failed frame gives no picture that could carry the error, so the next good one does,
      // and only that one: the frame after it must be without the property.
      EXPECT_EQ(pNext->HasProperty(L"DecoderKOBAPIError"), trouble.reported);
      EXPECT_FALSE(DecodeOne(frames[0])->HasProperty(L"DecoderKOBAPIError"));
    }
  }
  // Ten frames have failed by now, and none may have kept its surface.
  EXPECT_EQ(CountFreeSurfaces(), kPoolSize);
}

// The records, and the properties that they take from their input, are made on the caller's context.
TEST_P(MjpegDecode, AFrameWhoseRecordsFindNoMemoryIsLostWhole) {
  decoder->SetProperty(L"TimestampMode", L"Decode");
  Init();
  const FailingMalloc heap(GetModuleHandleW(nullptr));
  // Fails the first allocation, then the second and so on, until a round passes in which none was
  // left to fail.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    // Made before the failure is armed, so that only allocations during SubmitInput count.
    const ZEVBufferPtr pInput = MakeInput(decoder.Context(), twoField[0].data, 1000, kDuration);
    FailingMalloc::Arm(nth, 1);
    const ZEV_RESULT result = decoder->SubmitInput(pInput);
    const bool failed = FailingMalloc::Disarm();
    ASSERT_EQ(decoder.Submit(frames[0].data, 5000, kDuration), ZEV_OK);
    // Success obliges the decoder to show the frame whole; after a failure the next picture must
    // be the following frame's.
    if (result == ZEV_OK) {
      ASSERT_TRUE(ShowsFrame(decoder.Take(), twoField[0]));
    }
    const ZEVSurfacePtr pNext = decoder.Take();
    ASSERT_TRUE(ShowsFrame(pNext, frames[0]));
    // The lost frame's time, 1000 + 400, must not pass to its successor.
    ASSERT_EQ(pNext->GetPts(), 5000);
    ASSERT_EQ(decoder.Take(), nullptr);
    if (!failed) break;
  }
}

TEST_P(MjpegDecode, ABusyDecodeBlockIsWaitedFor) {
  Init();
  // The first 120 calls report a busy block, and the frame must still be decoded.
  FailCall(Call("DecoderBeginFrame", "BeginFrame"), E_PENDING, 1, 120);
  if (GetParam() == Engine::Dxva2) FailCall("Execute", E_OUTOFMEMORY, 1, 2);
  EXPECT_TRUE(ShowsFrame(DecodeOne(frames[0]), frames[0]));

  if (GetParam() != Engine::Dxva2) return;
  const int before = emulator::CallCount("Execute");
  // Unlike the two failures above, this one never ends, so the decoder has to give up after 100
  // attempts. The counter runs on through the test, hence the difference.
  FailCall("Execute", E_OUTOFMEMORY, 1, emulator::kForever);
  EXPECT_EQ(decoder.Submit(frames[0].data), ZEV_FAIL);
  EXPECT_EQ(emulator::CallCount("Execute") - before, 100);
}

TEST_P(MjpegDecode, FramesThatTheDriverCannotTakeAreNeverSubmittedButOneThatFillsItsBufferIs) {
  emulator::SetBitstreamBufferSize(8192);
  Init();
  Bytes padded = frames[0].data;
  // One byte more than the driver's buffer holds.
  padded.resize(8193);
  Bytes tall = twoField[0].data;
  // Behind the FF C0 marker come two bytes of length, one of precision and two of height, so
  // offset 6 is the low byte of the height. The loop changes both fields, and the bound keeps that
  // offset inside the data.
  for (size_t i = 0; i + 6 < tall.size(); ++i) {
    if (tall[i] == 0xFF && tall[i + 1] == 0xC0) tall[i + 6] = 33;  // twice that is more than the 64 rows allocated
  }

  EXPECT_EQ(decoder.Submit(padded), ZEV_FAIL);
  EXPECT_EQ(decoder.Submit(large.data), ZEV_INVALID_RESOLUTION);
  EXPECT_EQ(decoder.Submit(tall), ZEV_INVALID_RESOLUTION);
  EXPECT_EQ(decoder.Submit(Bytes{0xFF, 0xD8, 0xFF, 0xD9}), ZEV_FAIL);
  EXPECT_THAT(emulator::RecordedSubmissions(), ::testing::IsEmpty());
  EXPECT_TRUE(ShowsFrame(DecodeOne(frames[0]), frames[0]));

  MjpegFrame filling = frames[0];
  filling.data.resize(8192);
  EXPECT_TRUE(ShowsFrame(DecodeOne(filling), frames[0]));
  // The zeros that pad the frame to 8192 bytes are sent along with it, and fill the buffer to its
  // last byte.
  EXPECT_EQ(emulator::RecordedSubmissions().back().buffers.at(1).bytes.size(), 8192U);
}

TEST_P(MjpegDecode, ABrokenOffSecondFieldCostsItsFrameButRubbishBehindAWholeFrameDoesNot) {
  Init();
  const Bytes& bothFields = twoField[0].data;
  // The first field is intact, but half a frame is no picture, so the input fails as a whole.
  EXPECT_EQ(decoder.Submit(Bytes(bothFields.begin(), bothFields.end() - 20)), ZEV_FAIL);

  MjpegFrame withRubbish = frames[0];
  // Here the cut-off image follows a frame that already has all its rows, so it is not needed as a
  // second field.
  withRubbish.data.insert(withRubbish.data.end(), frames[1].data.begin(), frames[1].data.end() - 20);
  EXPECT_TRUE(ShowsFrame(DecodeOne(withRubbish), frames[0]));
}

TEST_P(MjpegDecode, AnOpenSizeIsTakenFromTheFirstWholeFrameThatCanBeDecoded) {
  // Puts the large frame out of the driver's reach while 64x48 stays within it.
  emulator::LimitDecodeSize(80, 80);
  Init(0, 0);
  const Bytes& bothFields = twoField[0].data;
  EXPECT_EQ(decoder.Submit(Bytes(bothFields.begin(), bothFields.end() - 20)), ZEV_FAIL);
  // While the size is open any error will do. Once a frame has settled it, the same input must
  // give ZEV_INVALID_RESOLUTION.
  EXPECT_NE(decoder.Submit(large.data), ZEV_OK);
  EXPECT_EQ(decoder.Take(), nullptr);
  EXPECT_TRUE(ShowsFrame(DecodeOne(twoField[1]), twoField[1]));
  EXPECT_EQ(PropertyOf<ZEVSize>(decoder.Decoder(), L"CurrentSize"), (ZEVSize{64, 48}));
  EXPECT_EQ(decoder.Submit(large.data), ZEV_INVALID_RESOLUTION);
  EXPECT_TRUE(ShowsFrame(DecodeOne(frames[0]), frames[0]));
}

TEST_P(MjpegDecode, ReinitWhileTheSizeIsOpenGivesItOrKeepsItOpen) {
  Init(0, 0);
  // A size of 0 by 0 settles nothing, so the next frame still decides.
  ASSERT_EQ(decoder->Reinit(0, 0), ZEV_OK);
  EXPECT_TRUE(ShowsFrame(DecodeOne(twoField[0]), twoField[0]));

  Init(0, 0);
  ASSERT_EQ(decoder->Reinit(large.width, large.height), ZEV_OK);
  EXPECT_EQ(PropertyOf<ZEVSize>(decoder.Decoder(), L"CurrentSize"), (ZEVSize{large.width, large.height}));
  EXPECT_TRUE(ShowsFrame(DecodeOne(large), large));
}

// The driver writes only the rows and columns of the frame, and leaves the rest of the surface as it was.
TEST_P(MjpegDecode, AFrameThatDoesNotFillThePictureIsRefused) {
  // Frames too small in both directions, two rows short, and two columns short.
  const std::tuple<ZEVSize, MjpegFrame> cases[] = {
      {{large.width, large.height}, frames[0]}, {{64, 50}, twoField[0]}, {{66, 48}, frames[0]}};
  for (const auto& [size, small] : cases) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    Init(size.width, size.height);
    emulator::StartRecording();
    EXPECT_EQ(decoder.Submit(small.data), ZEV_INVALID_RESOLUTION);
    EXPECT_THAT(emulator::RecordedSubmissions(), ::testing::IsEmpty());
    EXPECT_EQ(decoder.Take(), nullptr);
  }
  // The refusals leave the decoder usable: with the right size it decodes again.
  ASSERT_EQ(decoder->Reinit(64, 48), ZEV_OK);
  EXPECT_TRUE(ShowsFrame(DecodeOne(frames[1]), frames[1]));
}

TEST_P(MjpegDecode, ReinitGrowsThePoolOnlyWhenItMustAndLosesNoPicture) {
  const char* pAllocation = Call("CreateTexture2D", "CreateSurface");
  Init();
  const ZEVSurfacePtr pHeld = DecodeOne(frames[0]);
  // Decoded but not taken, so this picture has to outlive both changes of size in the queue.
  ASSERT_EQ(decoder.Submit(frames[1].data), ZEV_OK);
  ASSERT_EQ(decoder->Reinit(large.width, large.height), ZEV_OK);
  ASSERT_EQ(decoder.Submit(large.data), ZEV_OK);

  // Counted after the growth, so that the return to 64x48 can be seen to allocate nothing: the
  // larger surfaces serve the smaller frames.
  const int allocations = emulator::CallCount(pAllocation);
  ASSERT_EQ(decoder->Reinit(64, 48), ZEV_OK);
  ASSERT_EQ(decoder.Submit(frames[2].data), ZEV_OK);
  EXPECT_EQ(emulator::CallCount(pAllocation), allocations);

  EXPECT_TRUE(ShowsFrame(pHeld, frames[0]));
  // Pictures of both sizes wait in one queue and leave in the order of their submission.
  for (const MjpegFrame& frame : {frames[1], large, frames[2]}) EXPECT_TRUE(ShowsFrame(decoder.Take(), frame));
}

TEST_P(MjpegDecode, SeekingInputsLeaveNoPicture) {
  Init();
  for (const MjpegFrame& frame : {frames[0], twoField[0]}) {
    const ZEVBufferPtr pInput = MakeInput(decoder.Context(), frame.data);
    pInput->SetProperty(L"Seeking", true);
    EXPECT_EQ(decoder->SubmitInput(pInput), ZEV_OK);
    EXPECT_EQ(decoder.Take(), nullptr);
  }
  // One for the frame and two for the fields: seeking inputs are still decoded, and only their
  // pictures are withheld.
  EXPECT_EQ(emulator::RecordedSubmissions().size(), 3U);
}

TEST_P(MjpegDecode, SurfacesMayBeReleasedOnAnotherThreadWhileTheEngineGoes) {
  for (int round = 0; round < 40; ++round) {
    Init();
    // Kept until the end of the round, beyond the Init that replaces the pool it came from.
    const ZEVSurfacePtr pSurvivor = DecodeOne(frames[1]);
    std::vector<ZEVSurfacePtr> held;
    for (int i = 1; i < kPoolSize; ++i) held.push_back(DecodeOne(frames[0]));

    std::atomic<bool> started = false;
    // The flag lets the main thread go on just as the releases begin, so that they overlap with
    // the restart below. Until the join, only this thread touches held.
    std::thread consumer([&] {
      started = true;
      held.clear();
    });
    while (!started) std::this_thread::yield();
    // Even rounds shut the decoder down first; odd rounds call Init on a running one.
    if (round % 2 == 0) decoder->Terminate();
    Init();
    consumer.join();
    // A full six although the survivor is still held: it belongs to the earlier pool and takes no
    // place in the new one.
    ASSERT_EQ(CountFreeSurfaces(), kPoolSize);
    ASSERT_TRUE(ShowsFrame(pSurvivor, frames[1]));
  }
}

// The consumer lets go of every picture on a thread of its own while this one submits and collects, as Media
// Foundation's work queue does. Whenever it has let go of all it was given, the pool is whole again.
TEST_P(MjpegDecode, SurfacesComeBackOnAnotherThreadWhileFramesGoInAndOut) {
  emulator::SetPixelWork(false);  // each picture then carries the number of its submission
  Init();
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ZEVSurfacePtr> given;
  bool done = false;
  std::thread consumer([&] {
    for (std::unique_lock lock(mutex);; changed.notify_all()) {
      changed.wait(lock, [&] { return done || !given.empty(); });
      // Reached with an empty queue only when done is set, so the consumer releases all it was
      // given before it leaves.
      if (given.empty()) return;
      ZEVSurfacePtr pSurface = std::move(given.front());
      lock.unlock();
      pSurface = nullptr;  // the last reference, outside the lock of the test
      lock.lock();
      // The emptied entry stays in the queue until its surface is released. Were it removed
      // earlier, waitForConsumer could return while a surface was still in use.
      given.pop_front();
    }
  });
  const auto waitForConsumer = [&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return given.empty(); });
  };

  constexpr uint32_t kFrames = 1000;
  uint32_t collected = 0;
  for (uint32_t number = 1; number <= kFrames; ++number) {
    ZEV_RESULT result = decoder.Submit(frames[number % 3].data);
    if (result == ZEV_DECODER_NO_FREE_SURFACES) {
      // Every picture so far has been handed over, so once the consumer is through all surfaces
      // are free and the second attempt must succeed.
      waitForConsumer();
      result = decoder.Submit(frames[number % 3].data);
    }
    ASSERT_EQ(result, ZEV_OK) << "frame " << number;
    while (ZEVSurfacePtr pSurface = decoder.Take()) {
      // Each progressive frame is one submission, so the numbers must run 1, 2, 3 without a gap; a
      // lost, repeated or swapped picture breaks the match.
      ASSERT_EQ(emulator::StampOf(static_cast<IUnknown*>(pSurface->GetPlaneAt(0)->GetNative())), ++collected);
      const std::lock_guard lock(mutex);
      given.push_back(std::move(pSurface));
      changed.notify_all();
    }
  }
  {
    const std::lock_guard lock(mutex);
    // Set under the mutex, so the consumer cannot miss it between its check of the condition and
    // its wait.
    done = true;
    changed.notify_all();
  }
  consumer.join();
  EXPECT_EQ(collected, kFrames);
  EXPECT_EQ(CountFreeSurfaces(), kPoolSize);
}

TEST_P(MjpegDecode, AnyDriverCallMayFailWithoutALeakOrAWrongFrame) {
  // Moves the failure one driver call further each round, through Init, Reinit, decoding and
  // output, until the sequence ends before the nth call.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    const size_t failedBefore = emulator::FailedCalls().size();
    decoder->SetProperty(L"SurfaceCopy", true);
    FailCall(emulator::kAnyCall, E_FAIL, nth);
    ZEVDataPtr pOutput;
    if (decoder->Init(ZEV_SURFACE_NV12, 64, 48) != ZEV_OK || decoder->Reinit(64, 48) != ZEV_OK) {
      // A failed Init or Reinit leaves the decoder closed, and input must be turned away.
      EXPECT_EQ(decoder.Submit(twoField[0].data), ZEV_EOF);
    } else if (decoder.Submit(twoField[0].data) == ZEV_OK && decoder->QueryOutput(pOutput.Receive()) == ZEV_OK) {
      // Reading the pixels may call the driver too, so the failure is disarmed before the
      // comparison.
      emulator::StopFailing();
      EXPECT_TRUE(ShowsFrame(ZEVSurfacePtr(pOutput), twoField[0]));
    }
    emulator::StopFailing();
    if (emulator::FailedCalls().size() == failedBefore) {
      EXPECT_NE(pOutput, nullptr);
      // Shows that the loop did its work: at least 15 different calls were made to fail before the
      // clean round.
      EXPECT_GT(nth, 15);
      break;
    }
  }
}

}  // namespace
}  // namespace zev::test
