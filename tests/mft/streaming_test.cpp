// Frames through the transform: the ways to start, drain, flush and mark a stream.
#include <algorithm>
#include <future>
#include <optional>

#include "mft/engine_interface.h"
#include "mft/transform_test.h"
#include "support/child_process.h"

namespace zev::test {
namespace {

// Drives the transform as the client of an asynchronous MFT: a request allows one input, and an
// announced output is collected as a sample. The number of a frame is painted into its pixels, so
// reading the collected frames back shows which ones came out, in what order, and whether a
// surface was overwritten while still held. The client object keeps the frames, the events and the
// count of open requests, and many cases clear or change these between steps. `Start` builds a new
// transform, while a message sent directly restarts the present one, which is what the cases on
// seeking and stopping depend on.
constexpr int kPoolSize = 6;

class Streaming : public TransformTest {
 protected:
  void ExpectDecodingOn(Api api, REFIID surfaceKind) {
    for (const GUID& subtype : {MFVideoFormat_NV12, MFVideoFormat_YUY2}) {
      SCOPED_TRACE(testing::Message() << "api " << static_cast<int>(api) << ", subtype " << subtype.Data1);
      Start(api, subtype);
      Feed({0, 1, 2});
      ASSERT_EQ(client.Drain(), S_OK);
      ASSERT_THAT(Numbers(), ElementsAre(0, 1, 2));

      const ComPtr<IUnknown> surface = SurfaceOf(client.frames[0].Get());
      ComPtr<IUnknown> ofThatKind;
      EXPECT_EQ(surface->QueryInterface(surfaceKind, &ofThatKind), S_OK);
      // NV12 keeps luma and chroma in two planes, YUY2 packs both into one.
      EXPECT_EQ(emulator::MemoryOf(surface.Get())->planes.size(), subtype == MFVideoFormat_NV12 ? 2u : 1u);
    }
  }

  // Leaves the frames announced but not collected.
  void DrainWithoutCollecting() {
    ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    MediaEventType type = MEUnknown;
    for (ComPtr<IMFMediaEvent> event; type != METransformDrainComplete; event->GetType(&type)) {
      // Without flags GetEvent blocks until an event comes. Events taken here bypass the client,
      // so it does not learn of the outputs they announce and leaves them in the transform.
      ASSERT_EQ(client.Events()->GetEvent(0, &event), S_OK);
    }
  }

  // Holds every surface, then offers one more frame on another thread, where it has to wait.
  std::future<HRESULT> FeedOneTooMany() {
    // These six frames stay in `client.frames` and so keep the whole pool in use; `kPoolSize` has
    // to agree with the number of surfaces that the transform hands out.
    Feed({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(client.AwaitRequest(), S_OK);
    EXPECT_EQ(client.frames.size(), size_t{kPoolSize});
    // The call below goes straight to the transform and not through `client.Feed`, so the request
    // it spends is taken off by hand.
    --client.requests;
    auto result = std::async(std::launch::async, [this] { return client->ProcessInput(0, NumberedFrame(6).Get(), 0); });
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The destructor of a future from std::async waits for its thread, so the caller has to free a
    // surface or stop the stream, or the test hangs.
    return result;
  }

  // Counts since `client.events` was last cleared.
  int CountOf(MediaEventType type) const { return std::count(client.events.begin(), client.events.end(), type); }

  // One value per held frame, in the order of collection, with `kAbsent` where the attribute is
  // missing, so that a missing one differs from FALSE.
  std::vector<UINT32> Attribute(const GUID& key) const {
    std::vector<UINT32> values;
    for (const ComPtr<IMFSample>& frame : client.frames) values.push_back(UInt32Of(frame.Get(), key).value_or(kAbsent));
    return values;
  }

  // Must differ from every value the cases expect: TRUE, FALSE and frame numbers up to 17.
  static constexpr UINT32 kAbsent = 99;
};

TEST_F(Streaming, DecodesBothFormatsOnEveryKindOfDevice) {
  ExpectDecodingOn(Api::D3D11, __uuidof(ID3D11Texture2D));
  // With `Api::Own` no manager is set, so the transform has to provide a device itself.
  ExpectDecodingOn(Api::Own, __uuidof(ID3D11Texture2D));
  ExpectDecodingOn(Api::D3D9Ex, __uuidof(IDirect3DSurface9));
  ExpectDecodingOn(Api::D3D9, __uuidof(IDirect3DSurface9));
}

TEST_F(Streaming, DecodesThroughDxva2AloneOnWindows61) {
  RunInChildProcess(
      [this] {
        // Even a client with a D3D11 pipeline is expected to get Direct3D 9 surfaces here.
        for (const Api api : {Api::Own, Api::D3D9Ex, Api::D3D11}) ExpectDecodingOn(api, __uuidof(IDirect3DSurface9));
      },
      Windows::Version61);
}

TEST_F(Streaming, AsksForOneFrameAtATimeAndReusesItsSurfaces) {
  Start();
  // Taken after the start, so the pool must exist by then: the 18 frames that follow go three
  // times round its six surfaces without a new texture.
  const int textures = emulator::CallCount("CreateTexture2D");
  for (int number = 0; number < 3 * kPoolSize; ++number) {
    // Leaves exactly one request and one output for this round. A second request sent ahead of the
    // output would show up as an extra event below.
    client.events.clear();
    Feed({number});
    ASSERT_EQ(client.AwaitFrames(1), S_OK);
    EXPECT_THAT(client.events, ElementsAre(METransformNeedInput, METransformHaveOutput));
    EXPECT_THAT(Numbers(), ElementsAre(number));
    EXPECT_THAT(Attribute(ZEV_SAMPLE_FRAME_NUMBER), ElementsAre(number));
    EXPECT_EQ(DeviceOf(client.frames[0].Get()), pipeline.Device());

    LONGLONG time = 0;
    LONGLONG duration = 0;
    client.frames[0]->GetSampleTime(&time);
    client.frames[0]->GetSampleDuration(&duration);
    EXPECT_EQ(time, number * kFrameDuration);
    EXPECT_EQ(duration, kFrameDuration);
    // Gives the surface back. Without this the seventh frame would find the pool empty and wait.
    client.frames.clear();
  }
  EXPECT_EQ(emulator::CallCount("CreateTexture2D"), textures);
}

TEST_F(Streaming, StartsWithTheMessagesInEitherOrder) {
  Open();
  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING), S_OK);
  Feed({0, 1});
  // The end of the stream must not drop anything: both frames are still due from the drain.
  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_END_OF_STREAM), S_OK);
  EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 1));
}

// Only a flush, the end of a drain or a new stream takes back what was asked for. A request that the client answers
// while the stream is stopped is refused and used up; one that it holds on to is still taken after the restart. A new
// stream (BEGIN_STREAMING) makes the client forget what it held, so the transform asks for that stream's input anew.
TEST_F(Streaming, EveryRequestHeldOverARestartIsAnsweredOnce) {
  enum class Stop { EndStreaming, NewManager };
  enum class Answer { WhileStopped, AfterTheStart };
  enum class Restart { SameStream, NewStream };
  for (const Stop stop : {Stop::EndStreaming, Stop::NewManager}) {
    for (const Answer answer : {Answer::WhileStopped, Answer::AfterTheStart}) {
      for (const Restart restart : {Restart::SameStream, Restart::NewStream}) {
        SCOPED_TRACE(testing::Message() << "stop " << static_cast<int>(stop) << ", answer " << static_cast<int>(answer)
                                        << ", restart " << static_cast<int>(restart));
        Start();
        ASSERT_EQ(client.AwaitRequest(), S_OK);
        // Takes in whatever else is queued, so that the client's count of requests is up to date
        // before the stop.
        client.HandlePendingEvents();
        if (stop == Stop::EndStreaming) {
          ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_END_STREAMING), S_OK);
        } else {
          // The manager is taken away before `pipeline` is replaced, so the transform is told to
          // let go of the old device first.
          ASSERT_EQ(client.SetManager(nullptr), S_OK);
          pipeline = Pipeline(Api::D3D11);
          ASSERT_EQ(client.SetManager(pipeline.Manager()), S_OK);
        }
        if (answer == Answer::WhileStopped) {
          // The number 99 must not turn up in the final list, and the refusal leaves the client
          // without this request.
          EXPECT_EQ(client.Feed(NumberedFrame(99)), MF_E_NOTACCEPTING);
        }
        if (restart == Restart::SameStream) {
          ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
        } else {
          ASSERT_EQ(client.Start(), S_OK);
        }

        // The client answers all that it holds at once, and then waits for the frames to come out.
        int accepted = 0;
        for (int number = 0; number < 4; ++number) {
          client.HandlePendingEvents();
          // Feeding without a request would block, so a lost request is made to fail here and not
          // to hang the test.
          ASSERT_GT(client.requests, 0) << "frame " << number << " would wait for ever";
          const HRESULT hr = client.Feed(NumberedFrame(number));
          EXPECT_EQ(hr, S_OK) << "frame " << number;
          // Counts accepted frames only, so that the wait below does not expect output from a
          // refused one.
          accepted += hr == S_OK;
          // While requests are left they are spent first. With a single one held, the loop waits
          // for 1, 2, 3 and then 4 frames in all.
          if (client.requests == 0) {
            ASSERT_EQ(client.AwaitFrames(accepted), S_OK);
          }
        }
        EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 1, 2, 3));
      }
    }
  }
}

TEST_F(Streaming, RefusesCallsOutOfTurn) {
  Open();
  const ComPtr<IMFSample> frame = NumberedFrame(0);
  EXPECT_EQ(client->ProcessInput(0, frame.Get(), 0), MF_E_NOTACCEPTING);
  ASSERT_EQ(client.Start(), S_OK);
  // The three calls with bad arguments must not use up the request: `Feed` below still needs it.
  EXPECT_EQ(client->ProcessInput(0, nullptr, 0), E_POINTER);
  EXPECT_EQ(client->ProcessInput(0, frame.Get(), 1), E_INVALIDARG);
  EXPECT_EQ(client->ProcessInput(1, frame.Get(), 0), MF_E_INVALIDSTREAMNUMBER);

  MFT_OUTPUT_DATA_BUFFER output = {};
  // Any value but 0 will do; it shows that the failing call resets the status.
  DWORD status = 7;
  EXPECT_EQ(client->ProcessOutput(0, 1, &output, &status), E_UNEXPECTED);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(client->ProcessOutput(0, 1, nullptr, &status), E_POINTER);

  Feed({0});
  EXPECT_EQ(client->ProcessInput(0, frame.Get(), 0), MF_E_NOTACCEPTING) << "nothing was asked for";
  // An output is ready from here on, so the refusal below is due to the buffer count of 0 and not
  // to a lack of frames.
  DrainWithoutCollecting();
  EXPECT_EQ(client->GetOutputStatus(&status), S_OK);
  EXPECT_EQ(status, DWORD{MFT_OUTPUT_STATUS_SAMPLE_READY});
  EXPECT_EQ(client->ProcessOutput(0, 0, &output, &status), E_INVALIDARG);
  // The refused call must not have handed the frame over.
  EXPECT_EQ(output.pSample, nullptr);
}

TEST_F(Streaming, GoesOnAfterDamagedFrames) {
  ComPtr<IMFSample> withoutBuffer;
  ASSERT_EQ(MFCreateSample(&withoutBuffer), S_OK);
  // Damaged data, no buffer at all, an empty buffer, and a picture whose size is not the one in
  // the media type.
  const ComPtr<IMFSample> bad[] = {DamagedFrame(90), withoutBuffer, MakeSample({}, 91), NumberedFrame(92, {640, 480})};

  Start();
  int number = 0;
  for (const ComPtr<IMFSample>& sample : bad) {
    // Bad input is accepted and yields no frame; an error returned here would look to the client
    // like a failed stream.
    EXPECT_EQ(client.Feed(sample), S_OK);
    Feed({number++});
  }
  ASSERT_EQ(client.Drain(), S_OK);
  EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3));
  // The numbering counts frames that come out, so the four bad ones leave no gaps.
  EXPECT_THAT(Attribute(ZEV_SAMPLE_FRAME_NUMBER), ElementsAre(0, 1, 2, 3));
}

TEST_F(Streaming, FramesKeepTheirAttributesAndTellTheirFields) {
  const ComPtr<IMFSample> labelled = TwoFieldFrame(2);
  // Set to FALSE explicitly, because a two-field frame without this attribute is expected to come
  // out with TRUE.
  labelled->SetUINT32(MFSampleExtension_BottomFieldFirst, FALSE);
  labelled->SetUINT32(MFSampleExtension_CleanPoint, TRUE);

  Start();
  Feed({0});
  EXPECT_EQ(client.Feed(TwoFieldFrame(1)), S_OK);
  EXPECT_EQ(client.Feed(labelled), S_OK);
  // The output must show the attributes as they were when the frame was fed, so a change made by
  // the client afterwards has no effect.
  labelled->SetUINT32(MFSampleExtension_CleanPoint, FALSE);  // too late
  ASSERT_EQ(client.Drain(), S_OK);

  EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2));
  EXPECT_THAT(Attribute(MFSampleExtension_Interlaced), ElementsAre(FALSE, TRUE, TRUE));
  EXPECT_THAT(Attribute(MFSampleExtension_BottomFieldFirst), ElementsAre(kAbsent, TRUE, FALSE));
  EXPECT_THAT(Attribute(MFSampleExtension_CleanPoint), ElementsAre(kAbsent, kAbsent, TRUE));
}

// A sample with the buffer of `timed`, and neither its time nor its duration unless asked for.
ComPtr<IMFSample> Retimed(const ComPtr<IMFSample>& timed, std::optional<LONGLONG> time,
                          std::optional<LONGLONG> duration) {
  // The new sample refers to the same buffer, without copying its bytes, and has none of the
  // attributes of `timed`.
  ComPtr<IMFSample> sample;
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_EQ(MFCreateSample(&sample), S_OK);
  EXPECT_EQ(timed->GetBufferByIndex(0, &buffer), S_OK);
  sample->AddBuffer(buffer.Get());
  if (time) sample->SetSampleTime(*time);
  if (duration) sample->SetSampleDuration(*duration);
  return sample;
}

// The times of the frames that the client holds; nothing for one without a time.
std::vector<std::optional<LONGLONG>> TimesOf(const std::vector<ComPtr<IMFSample>>& frames) {
  std::vector<std::optional<LONGLONG>> times;
  for (const ComPtr<IMFSample>& frame : frames) {
    LONGLONG time = 0;
    // GetSampleTime fails for a sample without a time, which keeps "no time" apart from a time of
    // 0.
    times.push_back(SUCCEEDED(frame->GetSampleTime(&time)) ? std::optional(time) : std::nullopt);
  }
  return times;
}

std::vector<LONGLONG> DurationsOf(const std::vector<ComPtr<IMFSample>>& frames) {
  std::vector<LONGLONG> durations;
  for (const ComPtr<IMFSample>& frame : frames) {
    // Stays -1 if the sample has no duration, so that an expected 0 proves that a 0 was set.
    LONGLONG duration = -1;
    frame->GetSampleDuration(&duration);
    durations.push_back(duration);
  }
  return durations;
}

// A frame has the time of its input, or none, as its input had: a made-up time would put it in the wrong place.
TEST_F(Streaming, AFrameWithoutATimeGetsNone) {
  // The duration stays. With it a two-field frame could be moved by one duration from a time it
  // does not have, so frame 2 below covers that case.
  const auto untimed = [](const ComPtr<IMFSample>& timed) { return Retimed(timed, std::nullopt, kFrameDuration); };
  Start();
  for (const ComPtr<IMFSample>& sample : {untimed(NumberedFrame(0)), NumberedFrame(1), untimed(TwoFieldFrame(2)),
                                          untimed(NumberedFrame(3)), NumberedFrame(4)}) {
    EXPECT_EQ(client.Feed(sample), S_OK);
  }
  ASSERT_EQ(client.Drain(), S_OK);
  EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3, 4));
  EXPECT_THAT(TimesOf(client.frames),
              ElementsAre(std::nullopt, kFrameDuration, std::nullopt, std::nullopt, 4 * kFrameDuration));
}

// Without a duration the gap to the last input stands for it, and a two-field frame has the time of its second
// field, one duration after the first: each frame still has a time of its own, in order.
TEST_F(Streaming, TwoFieldFramesWithoutADurationKeepTimesOfTheirOwn) {
  constexpr LONGLONG kGap = kFrameDuration;
  Start();
  for (int number = 0; number < 6; ++number) {
    EXPECT_EQ(client.Feed(Retimed(TwoFieldFrame(number), number * kGap, std::nullopt)), S_OK);
  }
  ASSERT_EQ(client.Drain(), S_OK);
  EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3, 4, 5));
  // Frame 0 has no input before it, so it is moved by nothing. Frame 1 comes in at 1 * kGap, one
  // gap after frame 0, and gets 2 * kGap; frame 5 gets 6 * kGap.
  EXPECT_THAT(TimesOf(client.frames), ElementsAre(0, 2 * kGap, 3 * kGap, 4 * kGap, 5 * kGap, 6 * kGap));
}

// At a start, and after a seek, there is no gap to the last input to stand for a missing duration. A made-up one
// would move a two-field frame, which has its second field's time: by the time since 0, or back before 0 after a seek
// back.
TEST_F(Streaming, NoDurationIsMadeUpAtAStartOrAfterASeekBack) {
  constexpr LONGLONG kGap = kFrameDuration;
  constexpr LONGLONG kBeforeTheSeek = 250 * kGap;
  constexpr LONGLONG kAfterTheSeek = 50 * kGap;
  const auto feed = [this](int number, LONGLONG time) {
    EXPECT_EQ(client.Feed(Retimed(TwoFieldFrame(number), time, std::nullopt)), S_OK) << "frame " << number;
  };
  Start();
  // Counting the gap from 0 would make it 250 gaps and move this frame to 500 * kGap.
  feed(0, kBeforeTheSeek);
  feed(1, kBeforeTheSeek + kGap);
  ASSERT_EQ(client.Drain(), S_OK);
  ASSERT_EQ(client.Flush(), S_OK);
  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
  // The last input was at 251 * kGap. Taken as a gap, the step back to 50 would be -201 and put
  // the frame at -151 * kGap.
  feed(2, kAfterTheSeek);
  feed(3, kAfterTheSeek + kGap);
  ASSERT_EQ(client.Drain(), S_OK);

  EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(TimesOf(client.frames),
              ElementsAre(kBeforeTheSeek, kBeforeTheSeek + 2 * kGap, kAfterTheSeek, kAfterTheSeek + 2 * kGap));
  EXPECT_THAT(DurationsOf(client.frames), ElementsAre(0, kGap, 0, kGap)) << "0 for a duration that nobody knows";
}

TEST_F(Streaming, WaitsForASurfaceWhileTheClientHoldsThemAll) {
  Start();
  std::future<HRESULT> waiting = FeedOneTooMany();
  // Frees the surface of frame 2, which lets the waiting call go on. Frame 6 may then overwrite
  // that surface but none of the five still held, as the numbers below confirm.
  client.frames.erase(client.frames.begin() + 2);
  EXPECT_EQ(waiting.get(), S_OK);
  EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 1, 3, 4, 5, 6));
}

// The refused frame has used its request up, so the stream flows again after a restart.
TEST_F(Streaming, AStopEndsTheWaitForASurface) {
  enum class Stop { Flush, EndStreaming, Shutdown };
  for (const Stop stop : {Stop::Flush, Stop::EndStreaming, Stop::Shutdown}) {
    SCOPED_TRACE(static_cast<int>(stop));
    Start();
    std::future<HRESULT> waiting = FeedOneTooMany();
    // The stop comes from this thread while the other is still inside ProcessInput, so it has to
    // get through without waiting for that call to finish.
    const HRESULT stopped = stop == Stop::Flush          ? client.Flush()
                            : stop == Stop::EndStreaming ? client.Send(MFT_MESSAGE_NOTIFY_END_STREAMING)
                                                         : client.Shutdown();
    EXPECT_EQ(stopped, S_OK);
    EXPECT_EQ(waiting.get(), MF_E_NOTACCEPTING);
    // The frames already handed out belong to the client and keep their pictures through each kind
    // of stop, even a shutdown.
    EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3, 4, 5));
    // A transform that has been shut down cannot be started again.
    if (stop == Stop::Shutdown) continue;

    // Returns all six surfaces; otherwise the next frame would have to wait again.
    client.frames.clear();
    ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
    Feed({7});
    ASSERT_EQ(client.AwaitFrames(1), S_OK);
    client.HandlePendingEvents();
    // Frame 7 has used the first request after the restart, so a second one must have come by
    // itself.
    ASSERT_EQ(client.requests, 1) << "the transform would wait for ever";
    Feed({8});
    EXPECT_THAT(DrainedNumbers(), ElementsAre(7, 8));
  }
}

// The polling thread is somewhere else in its round each time.
TEST_F(Streaming, EveryDrainCompletesOnceWhateverFollowsIt) {
  const MFT_MESSAGE_TYPE followers[] = {MFT_MESSAGE_NOTIFY_END_OF_STREAM,   MFT_MESSAGE_NOTIFY_END_STREAMING,
                                        MFT_MESSAGE_NOTIFY_START_OF_STREAM, MFT_MESSAGE_COMMAND_FLUSH,
                                        MFT_MESSAGE_COMMAND_DRAIN,          MFT_MESSAGE_SET_D3D_MANAGER};
  // One transform serves all the rounds, so what a round leaves behind meets the next. Sixty
  // rounds give each of the six followers ten turns.
  Open(Api::Own);
  EXPECT_EQ(client.Drain(), S_OK) << "before any start";
  for (int round = 0; round < 60; ++round) {
    const MFT_MESSAGE_TYPE follower = followers[round % std::size(followers)];
    SCOPED_TRACE(testing::Message() << "followed by " << follower);
    ASSERT_EQ(client.Start(), S_OK);
    Feed({round});
    // Keeps the events of the start and of earlier rounds out of the count below.
    client.events.clear();

    ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    ASSERT_EQ(client.Send(follower), S_OK);
    ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_END_STREAMING), S_OK);
    client.HandlePendingEvents();
    // A second drain has a completion of its own, hence 2; the other followers must neither
    // swallow the first one nor repeat it.
    EXPECT_EQ(CountOf(METransformDrainComplete), follower == MFT_MESSAGE_COMMAND_DRAIN ? 2 : 1);
    // A flush may or may not overtake the frame, so nothing is expected of the frame in that case.
    if (follower != MFT_MESSAGE_COMMAND_FLUSH) {
      EXPECT_THAT(Numbers(), ElementsAre(round));
    }
    client.frames.clear();
  }
}

TEST_F(Streaming, ADrainWithoutTypesCompletes) {
  ASSERT_EQ(client.Create(), S_OK);
  ASSERT_EQ(client.Start(), S_OK);
  EXPECT_EQ(client.Drain(), S_OK);
  // With no types set there is nothing to ask input for, so the completion is the sole event.
  EXPECT_THAT(client.events, ElementsAre(METransformDrainComplete));
}

TEST_F(Streaming, NoFrameFromBeforeASeekComesOutAfterIt) {
  enum class Seek { FlushWhileStreaming, FlushAfterDrain, FlushAfterEnd, BeginStreamingAlone };
  for (const Seek seek :
       {Seek::FlushWhileStreaming, Seek::FlushAfterDrain, Seek::FlushAfterEnd, Seek::BeginStreamingAlone}) {
    SCOPED_TRACE(static_cast<int>(seek));
    Start();
    Feed({0, 1});
    // Without the drain, frame 1 may still be on its way at the flush; with it, the frame lies
    // finished in the transform. Neither may come out later.
    if (seek != Seek::FlushWhileStreaming) DrainWithoutCollecting();
    if (seek == Seek::FlushAfterEnd) {
      ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_END_STREAMING), S_OK);
    }
    if (seek != Seek::BeginStreamingAlone) {
      ASSERT_EQ(client.Flush(), S_OK);
      ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
    } else {
      // Begins a new stream without any flush, which must drop the old output just the same.
      ASSERT_EQ(client.Start(), S_OK);
    }

    Feed({10, 11});
    ASSERT_EQ(client.Drain(), S_OK);
    // Frame 0 was collected while `Feed` waited for the request for frame 1. Frame 1 is the one
    // dropped by the seek.
    EXPECT_THAT(Numbers(), ElementsAre(0, 10, 11));
    EXPECT_THAT(Attribute(MFSampleExtension_Discontinuity), ElementsAre(FALSE, TRUE, FALSE));
  }
}

TEST_F(Streaming, TheDiscontinuityComesAfterTheDrainedFrames) {
  Start();
  Feed({0});
  DrainWithoutCollecting();
  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
  // `DrainWithoutCollecting` took the event for frame 0, so the client would not fetch it
  // unprompted. It is collected by hand after the restart, and must not get the mark meant for
  // frame 1.
  ASSERT_EQ(CollectOutput(client.Transform(), client.frames.emplace_back()), S_OK);
  Feed({1, 2});
  ASSERT_EQ(client.Drain(), S_OK);
  EXPECT_THAT(Attribute(MFSampleExtension_Discontinuity), ElementsAre(FALSE, TRUE, FALSE));
}

TEST_F(Streaming, MarkersFollowTheNextFrameOrTheDrain) {
  Start();
  ASSERT_EQ(client.AwaitRequest(), S_OK);
  // The first request has been received already; clearing the events keeps it out of the expected
  // list.
  client.events.clear();
  client.Send(MFT_MESSAGE_COMMAND_MARKER, 7);
  client.Send(MFT_MESSAGE_COMMAND_MARKER, 8);
  Feed({0});
  ASSERT_EQ(client.AwaitRequest(), S_OK);
  // No frame follows this marker, so it has to come out before the drain completes. All bits are
  // set to show that the parameter comes back at its full width.
  client.Send(MFT_MESSAGE_COMMAND_MARKER, ~ULONG_PTR{0});
  ASSERT_EQ(client.Drain(), S_OK);

  EXPECT_THAT(client.events, ElementsAre(METransformHaveOutput, METransformMarker, METransformMarker,
                                         METransformNeedInput, METransformMarker, METransformDrainComplete));
  EXPECT_THAT(client.markers, ElementsAre(7, 8, ~ULONG_PTR{0}));
}

TEST_F(Streaming, ANewSizeAndFormatLeaveTheOldFramesAsTheyAre) {
  constexpr ZEVSize kLarger = {200, 120};
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    Start(api);
    ASSERT_EQ(client.AwaitRequest(), S_OK);
    // A request is open at this point, and the change is refused until the stream has been
    // drained.
    EXPECT_EQ(client.SetTypes(kLarger), MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);
    Feed({0, 1});
    ASSERT_EQ(client.Drain(), S_OK);
    // Keeps the old samples alive, but out of the frames that the next drain reads.
    const std::vector<ComPtr<IMFSample>> old = std::exchange(client.frames, {});

    ASSERT_EQ(client.SetTypes(kLarger, MFVideoFormat_YUY2), S_OK);
    ASSERT_EQ(client.Start(), S_OK);
    // Six new frames need a full pool while two old surfaces are still held, so the old ones must
    // not count against the new pool.
    Feed({2, 3, 4, 5, 6, 7}, kLarger);
    EXPECT_THAT(DrainedNumbers(kLarger), ElementsAre(2, 3, 4, 5, 6, 7));
    client.frames = old;
    EXPECT_THAT(Numbers(), ElementsAre(0, 1));
  }
}

// The surfaces have an even width and whole macroblock rows of each field; the type shows the picture's size inside.
TEST_F(Streaming, TheCurrentOutputTypeDescribesEverySample) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    for (const GUID& subtype : {MFVideoFormat_NV12, MFVideoFormat_YUY2}) {
      for (const ZEVSize visible : {ZEVSize{640, 360}, ZEVSize{333, 201}}) {
        SCOPED_TRACE(testing::Message() << "api " << static_cast<int>(api) << ", subtype " << subtype.Data1 << ", "
                                        << visible.width << " x " << visible.height);
        // Spelled out because `Open` sets the types for `kSmallFrame`.
        pipeline = Pipeline(api);
        ASSERT_EQ(client.Create(), S_OK);
        ASSERT_EQ(client.SetManager(pipeline.Manager()), S_OK);
        ASSERT_EQ(client.SetTypes(visible, subtype), S_OK);
        ASSERT_EQ(client.Start(), S_OK);
        EXPECT_EQ(client.Feed(NumberedFrame(0, visible)), S_OK);
        ASSERT_EQ(client.Drain(), S_OK);
        ASSERT_THAT(Numbers(visible), ElementsAre(0));

        ComPtr<IMFMediaType> type;
        ASSERT_EQ(client->GetOutputCurrentType(0, &type), S_OK);
        const emulator::Plane luma = emulator::MemoryOf(SurfaceOf(client.frames[0].Get()).Get())->planes.at(0);
        UINT32 width = 0;
        UINT32 height = 0;
        MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height);
        // The frame size in the type is that of the whole surface; the apertures below carry the
        // visible part.
        EXPECT_EQ(width, luma.width);
        EXPECT_EQ(height, luma.height);
        for (const GUID& aperture : {MF_MT_MINIMUM_DISPLAY_APERTURE, MF_MT_GEOMETRIC_APERTURE}) {
          // Starts as zeros, so a missing aperture fails the comparison.
          MFVideoArea area = {};
          type->GetBlob(aperture, reinterpret_cast<UINT8*>(&area), sizeof(area), nullptr);
          EXPECT_EQ((ZEVSize{area.Area.cx, area.Area.cy}), visible);
        }

        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(client.frames[0]->GetBufferByIndex(0, &buffer), S_OK);
        BYTE* data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(buffer->Lock(&data, nullptr, &length), S_OK);
        // Only the length is wanted from this lock and only the pitch from the next, so each is
        // undone at once and `data` is not read.
        buffer->Unlock();
        LONG pitch = 0;
        ASSERT_EQ(ZEVCOMInterfacePtr_T<IMF2DBuffer>(buffer)->Lock2D(&data, &pitch), S_OK);
        ZEVCOMInterfacePtr_T<IMF2DBuffer>(buffer)->Unlock2D();
        const UINT32 stride = MFGetAttributeUINT32(type.Get(), MF_MT_DEFAULT_STRIDE, 0);
        EXPECT_EQ(stride, luma.width * luma.elementSize);
        EXPECT_EQ(MFGetAttributeUINT32(type.Get(), MF_MT_SAMPLE_SIZE, 0), length);
        // The length is that of the picture without padding. With a stride of 8 and a height of 4,
        // NV12 takes 32 + 16 = 48 bytes and leaves 16, while a YUY2 length is a whole multiple of
        // 32 and leaves 0.
        EXPECT_EQ(length % (stride * height), subtype == MFVideoFormat_NV12 ? stride * height / 2 : 0);
        // The rows in memory may be padded, so the pitch can exceed the stride but not fall below
        // it.
        EXPECT_GE(pitch, static_cast<LONG>(stride));
        client.frames.clear();
      }
    }
  }
}

TEST_F(Streaming, ANewSizeBetweenAFrameAndItsOutputLosesNothing) {
  constexpr ZEVSize kLarger = {96, 64};
  Start();
  Feed({0});
  // Frame 0 has been fed but not yet drained when the size changes.
  ASSERT_EQ(client.SetTypes(kLarger), S_OK);
  Feed({1}, kLarger);
  // Both frames are read over the small size. That is enough for the larger one too, as a numbered
  // frame has a single shade.
  EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 1));
}

}  // namespace
}  // namespace zev::test
