// The stream parser component as the DLL exports it, with the MJPEG engine inside.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/decoder_harness.h"
#include "support/h264_writer.h"
#include "support/mjpeg_fixtures.h"
#include "zev/parsed_data_mjpeg.h"

namespace zev::test {
namespace {

// Each test gets its own MJPEG component, set up for 1920x1080. An input goes in through Submit,
// and a null input then asks for the rest of it; the records wait in a queue until Take fetches
// them one at a time.
class StreamParser : public ::testing::Test {
 protected:
  // The body runs after the members declared below are built. An ASSERT cannot stand in a
  // constructor, as it returns on failure.
  StreamParser() { EXPECT_EQ(parser->Init(ZEV_SURFACE_UNKNOWN, 1920, 1080), ZEV_OK); }

  // A -1 goes through to the records as it is, whereas a duration of 0 is what the parser tries to
  // fill in.
  ZEV_RESULT Submit(const Bytes& data, int64_t pts = -1, int64_t duration = -1) {
    return parser->SubmitInput(MakeInput(context, data, pts, duration));
  }

  // An empty queue is no error: the call succeeds and the pointer stays null, by which tests see
  // that nothing is left.
  ZEVBufferPtr Take() {
    ZEVDataPtr pRecord;
    EXPECT_EQ(parser->QueryOutput(pRecord.Receive()), ZEV_OK);
    return ZEVBufferPtr(pRecord);
  }

  // Must stay ahead of the parser, which is made from it: members are built in the order of their
  // declaration.
  const ZEVContextExPtr context = MakeContext();
  const ZEVComponentPtr parser = MakeStreamParser(context, ZEV_CODEC_MJPEG);
  const Bytes progressive = LoadMjpegClip("progressive")[0].data;
  const Bytes twoField = LoadMjpegClip("two-field")[0].data;
};

TEST_F(StreamParser, BothFieldsPointIntoTheInputAndKeepItAliveWithItsProperties) {
  struct Observer : ZEVBufferObserver {
    void ZEV_CALL OnBufferMemoryReleased(ZEVBuffer* /*pBuffer*/) override { released = true; }
    bool released = false;
  } observer;
  // The buffer wraps this memory without a copy, so it must outlive the records, which point into
  // it.
  Bytes memory = twoField;
  ZEVBufferPtr pInput;
  ASSERT_EQ(context->CreateBufferFromHostNative(memory.data(), memory.size(), pInput.Receive(), &observer), ZEV_OK);
  pInput->SetProperty(L"Number", 7);
  EXPECT_EQ(parser->SubmitInput(pInput), ZEV_REPEAT);
  pInput = nullptr;
  EXPECT_EQ(parser->SubmitInput(nullptr), ZEV_OK);

  // Both records point to the start of the whole input, and frameType tells which field is meant.
  // In the second round the first record is gone, so the second one alone must keep the memory
  // alive.
  for (const ZEV_FRAME_TYPE frameType : {ZEV_FRAME_FIELD_BOTTOM, ZEV_FRAME_FIELD_TOP}) {
    const ZEVBufferPtr pRecord = Take();
    EXPECT_FALSE(observer.released);
    ASSERT_NE(pRecord, nullptr);
    ASSERT_EQ(pRecord->GetSize(), sizeof(ZEVParsedDataMJPEG));
    const auto& record = *static_cast<const ZEVParsedDataMJPEG*>(pRecord->GetNative());
    EXPECT_EQ(record.data, memory.data());
    EXPECT_EQ(record.frameType, frameType);
    EXPECT_EQ(PropertyOf<int>(pRecord, L"Number"), 7);
  }
  // With both records gone the memory must be released, so the parser may keep no reference of its
  // own.
  EXPECT_TRUE(observer.released);
  EXPECT_EQ(Take(), nullptr);
}

using Time = std::pair<int64_t, int64_t>;  // pts, duration

// An input, and the times of the two records that it gives.
struct TimedStep {
  Time input;
  Time first;
  Time second;
};

TEST_F(StreamParser, ASecondFieldComesOneDurationLaterAndAMissingDurationIsTheGapToTheLastInput) {
  // The steps build on one another, since each gap is measured from the input before: 2000 after
  // 1000 gives 1000, and the second field comes at 3000. An input that steps back counts as the
  // last one all the same: 13000 after 11000 gives 2000.
  const TimedStep steps[] = {{{1000, 400}, {1000, 400}, {1400, 400}},
                             // The gap to the last input's own time, not to that of its second field.
                             {{2000, 0}, {2000, 1000}, {3000, 1000}},
                             {{3000, -1}, {3000, -1}, {3000, -1}},
                             {{-1, 400}, {-1, 400}, {-1, 400}},
                             {{4000, 400}, {4000, 400}, {4400, 400}},
                             // Without a time on either side there is no gap to stand for the duration.
                             {{-1, 0}, {-1, 0}, {-1, 0}},
                             {{6000, 0}, {6000, 0}, {6000, 0}},
                             // A run without durations: the frame, which has its second field's time, keeps its own.
                             {{8000, 0}, {8000, 2000}, {10000, 2000}},
                             {{10000, 0}, {10000, 2000}, {12000, 2000}},
                             {{12000, 0}, {12000, 2000}, {14000, 2000}},
                             // A time before the last input's, as a B picture's after its anchor: no length either.
                             {{11000, 0}, {11000, 0}, {11000, 0}},
                             {{13000, 0}, {13000, 2000}, {15000, 2000}}};
  for (const TimedStep& step : steps) {
    ASSERT_EQ(Submit(twoField, step.input.first, step.input.second), ZEV_REPEAT);
    ASSERT_EQ(parser->SubmitInput(nullptr), ZEV_OK);
    for (const Time& expected : {step.first, step.second}) {
      const ZEVBufferPtr pRecord = Take();
      EXPECT_EQ(Time(pRecord->GetPts(), pRecord->GetDuration()), expected);
    }
  }
}

// At a start, and where a seek lands, no gap stands for a missing duration: it would be the time since 0, or a
// negative length after a seek back. Such a frame's second field has its first field's time.
TEST_F(StreamParser, AMissingDurationIsUnknownAtAStartAndAfterAFlush) {
  enum class Before { Nothing, Flush, Init };
  // Times are in units of 100 ns.
  constexpr int64_t kSecond = 10'000'000;
  // The jump to 30 s is where the flush shows: without it the duration would be the gap of 28 s
  // less 400. A step back gives 0 even without a flush, as 11000 after 12000 does above. The
  // inputs 400 after a start show that gaps are measured again from there.
  const struct {
    Before before;
    TimedStep step;
  } steps[] = {
      {Before::Nothing, {{10 * kSecond, 0}, {10 * kSecond, 0}, {10 * kSecond, 0}}},
      {Before::Nothing, {{10 * kSecond + 400, 0}, {10 * kSecond + 400, 400}, {10 * kSecond + 800, 400}}},
      // A seek back, then forward.
      {Before::Flush, {{2 * kSecond, 0}, {2 * kSecond, 0}, {2 * kSecond, 0}}},
      {Before::Nothing, {{2 * kSecond + 400, 0}, {2 * kSecond + 400, 400}, {2 * kSecond + 800, 400}}},
      {Before::Flush, {{30 * kSecond, 0}, {30 * kSecond, 0}, {30 * kSecond, 0}}},
      {Before::Flush, {{40 * kSecond, 400}, {40 * kSecond, 400}, {40 * kSecond + 400, 400}}},
      // A new stream.
      {Before::Init, {{5 * kSecond, 0}, {5 * kSecond, 0}, {5 * kSecond, 0}}},
      {Before::Nothing, {{5 * kSecond + 400, 0}, {5 * kSecond + 400, 400}, {5 * kSecond + 800, 400}}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const auto& [before, step] = steps[i];
    if (before == Before::Flush) {
      ASSERT_EQ(parser->Flush(), ZEV_OK);
    } else if (before == Before::Init) {
      ASSERT_EQ(parser->Init(ZEV_SURFACE_UNKNOWN, 1920, 1080), ZEV_OK);
    }
    ASSERT_EQ(Submit(twoField, step.input.first, step.input.second), ZEV_REPEAT);
    ASSERT_EQ(parser->SubmitInput(nullptr), ZEV_OK);
    for (const Time& expected : {step.first, step.second}) {
      const ZEVBufferPtr pRecord = Take();
      ASSERT_NE(pRecord, nullptr);
      EXPECT_EQ(Time(pRecord->GetPts(), pRecord->GetDuration()), expected);
    }
  }
}

TEST_F(StreamParser, BothViewsOfAStereoPictureHaveTheTimeOfTheirInput) {
  const PacketFile stereo = h264::WriteStereo({{h264::Type::Idr}, {h264::Type::P, 1, 4}, {h264::Type::P, 2, 8}});
  // A component of its own, since the fixture's is made for MJPEG. Take asks that one, so the
  // records are queried directly below.
  const ZEVComponentPtr views = MakeStreamParser(context, ZEV_CODEC_H264VLDMVC);
  views->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeInput(context, stereo.extradata).Get());
  ASSERT_EQ(views->Init(ZEV_SURFACE_UNKNOWN, 64, 32), ZEV_OK);

  // Unlike a second field, a second view is not moved by the duration: an input at 2000 without a
  // duration gives 2000 and a duration of 1000 for both views.
  const TimedStep steps[] = {{{1000, 400}, {1000, 400}, {1000, 400}},
                             {{2000, 0}, {2000, 1000}, {2000, 1000}},
                             {{3000, 0}, {3000, 1000}, {3000, 1000}}};
  ASSERT_EQ(std::size(steps), stereo.packets.size());
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    const TimedStep& step = steps[i];
    ASSERT_EQ(views->SubmitInput(MakeInput(context, stereo.packets[i], step.input.first, step.input.second)),
              ZEV_REPEAT);
    ASSERT_EQ(views->SubmitInput(nullptr), ZEV_OK);
    for (const Time& expected : {step.first, step.second}) {
      ZEVDataPtr pRecord;
      ASSERT_EQ(views->QueryOutput(pRecord.Receive()), ZEV_OK);
      ASSERT_NE(pRecord, nullptr);
      EXPECT_EQ(Time(pRecord->GetPts(), pRecord->GetDuration()), expected);
    }
  }
}

TEST_F(StreamParser, RefusedInputQueuesNothing) {
  // A null input asks for the rest of a repeat; with none pending the answer is the end of the
  // stream.
  EXPECT_EQ(parser->SubmitInput(nullptr), ZEV_EOF);
  EXPECT_EQ(parser->SubmitInput(MakeSurface(context, ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 2, 2)), ZEV_NO_INTERFACE);
  EXPECT_EQ(Submit({1, 2, 3}), ZEV_FAIL);
  EXPECT_EQ(Take(), nullptr);

  ASSERT_EQ(Submit(twoField), ZEV_REPEAT);
  EXPECT_NE(Take(), nullptr);
  // While EOF is set, a null input reports the end although the second field is still pending.
  parser->SetProperty(L"EOF", true);
  EXPECT_EQ(parser->SubmitInput(nullptr), ZEV_EOF);
  parser->SetProperty(L"EOF", false);
  // A refused input takes the pending second field away but not the state of repeating, so the
  // null input below succeeds and queues nothing.
  EXPECT_EQ(Submit({1, 2, 3}), ZEV_FAIL);
  EXPECT_EQ(parser->SubmitInput(nullptr), ZEV_OK) << "the repeat is still pending, but the second field went";
  EXPECT_EQ(Take(), nullptr);
}

TEST_F(StreamParser, ReportsTheSizeOfInitWhileItHasAnEngine) {
  ASSERT_EQ(Submit(progressive), ZEV_OK);
  EXPECT_EQ(PropertyOf<int>(parser, L"Width"), 1920);
  EXPECT_EQ(PropertyOf<int>(parser, L"Height"), 1080);
  EXPECT_EQ(PropertyOf<ZEVRect>(parser, L"CropRect"), (ZEVRect{0, 0, 1920, 1080}));
  EXPECT_EQ(parser->SetProperty(L"Width", 1), ZEV_ACCESS_DENIED);

  parser->SetProperty(L"CodecId", L"UNKNOWN");
  EXPECT_EQ(Submit(progressive), ZEV_OK) << "the engine stays until the next Init";
  // The failed Init drops the engine, so both the size and further input are refused from here on.
  EXPECT_EQ(parser->Init(ZEV_SURFACE_UNKNOWN, 64, 48), ZEV_CODEC_NOT_SUPPORTED);
  int width = 0;
  EXPECT_EQ(parser->GetProperty(L"Width", &width), ZEV_NOT_INITIALIZED);
  EXPECT_EQ(Submit(progressive), ZEV_NOT_INITIALIZED);
  // The records of the two accepted frames were not taken before, so the failed Init must have
  // dropped them too.
  EXPECT_EQ(Take(), nullptr);
}

TEST_F(StreamParser, NullPointersAreErrors) {
  EXPECT_EQ(DllExport("ZEVCreateComponentVSP")(context, 0, nullptr), ZEV_INVALID_POINTER);
  EXPECT_EQ(DllExport("ZEVCreateComponentInt")(context, ZEV_CODEC_MJPEG, nullptr), ZEV_INVALID_POINTER);
  EXPECT_EQ(parser->QueryOutput(nullptr), ZEV_INVALID_POINTER);
  // A component can be made without a context; it is Init that refuses it.
  EXPECT_EQ(MakeStreamParser(nullptr, ZEV_CODEC_MJPEG)->Init(ZEV_SURFACE_UNKNOWN, 64, 48), ZEV_INVALID_ARG);
}

}  // namespace
}  // namespace zev::test
