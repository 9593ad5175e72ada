// The transform's own rules, over an engine that does as each case tells it: drains that do not end by themselves, and
// the trace lines of its states and messages.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>

#include "mft/async_mft.h"
#include "mft/descriptor.h"
#include "mft/transform_test.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using namespace std::chrono_literals;

// Hands back each sample that it takes as its frame, once it is told that its frames are ready. Once drained and
// empty, it answers as it is told for each output that it is asked for. The transform's lock keeps its frames.
class ScriptedEngine : public ZEVCOMInterfaceImpl<IZEVEngine> {
 public:
  enum class Answer { NothingYet, Failure, End };

  ZEV_RESULT Init(ID3D11Device*, const MFTVideoFormat&, const MFTVideoFormat&) noexcept override { return ZEV_OK; }
  ZEV_RESULT InitDX9(IDirect3DDevice9*, const MFTVideoFormat&, const MFTVideoFormat&) noexcept override {
    return ZEV_OK;
  }
  ZEV_RESULT Terminate() noexcept override { return ZEV_OK; }
  int32_t GetMaxInputSamples() noexcept override { return maxInputs; }
  int32_t GetInputsNeeded(int32_t pendingInputRequests, int32_t) noexcept override {
    return wantsInput && pendingInputRequests == 0 ? 1 : 0;
  }
  ZEV_RESULT SubmitInput(IMFSample* pSample, bool) noexcept override try {
    if (const std::function<void()> call = std::exchange(callWhileFull, nullptr)) {
      call();
      return ZEV_INPUT_FULL;
    }
    m_frames.emplace_back(pSample);
    return ZEV_OK;
  } catch (...) {
    return ZEV_OUT_OF_MEMORY;
  }
  bool IsOutputReady() noexcept override { return true; }
  ZEV_RESULT Drain() noexcept override {
    draining = true;
    return ZEV_OK;
  }
  ZEV_RESULT Flush() noexcept override {
    draining = false;
    m_frames.clear();
    return ZEV_OK;
  }
  void SetDeviceManager(const std::shared_ptr<D3DDeviceManager>&) noexcept override {}
  int32_t GetSamplesInProcessing() noexcept override { return 0; }

  ZEV_RESULT QueryOutput(IMFSample** ppSample) noexcept override {
    if (framesReady && !m_frames.empty()) {
      *ppSample = m_frames.front().Detach();
      m_frames.pop_front();
      return ZEV_OK;
    }
    if (!draining || !m_frames.empty()) return ZEV_REPEAT;
    if (const std::function<void()> call = std::exchange(callFromWithin, nullptr)) call();
    switch (answer.load()) {
      case Answer::NothingYet: return ZEV_REPEAT;
      case Answer::Failure: ++failures; return ZEV_FAIL;
      case Answer::End: return ZEV_EOF;
    }
    return ZEV_FAIL;
  }

  std::atomic<Answer> answer = Answer::End;
  std::atomic<int> failures = 0;
  std::atomic<bool> framesReady = true;
  std::atomic<bool> wantsInput = true;   // more than a start asks for
  std::atomic<int32_t> maxInputs = 1;    // what a start asks for, and a reset while streaming
  std::function<void()> callFromWithin;  // once, on the polling thread, while the transform holds its lock
  std::function<void()> callWhileFull;   // once, inside the next submission, which it then refuses for now

 private:
  std::atomic<bool> draining = false;
  std::deque<ComPtr<IMFSample>> m_frames;
};

const MFT_REGISTER_TYPE_INFO kInputs[] = {{MFMediaType_Video, MFVideoFormat_MJPG}};
const MFT_REGISTER_TYPE_INFO kOutputs[] = {{MFMediaType_Video, MFVideoFormat_NV12}};

class ScriptedDescriptor : public ZEVMFTDescriptor {
 public:
  ScriptedDescriptor()
      : ZEVMFTDescriptor({L"Scripted", nullptr, GUID_NULL, GUID_NULL, MFT_ENUM_FLAG_HARDWARE, kInputs, kOutputs}) {}
  bool IsInputCompressed() const override { return true; }
  bool IsOutputCompressed() const override { return false; }
};

// Its engine can outlive the case, inside the transform that Media Foundation releases.
const ScriptedDescriptor kDescriptor;

// Its first engine serves until a new device calls for another, as a decoder's does.
class ScriptedTransform : public ZEVAsyncMFT {
 public:
  ScriptedTransform(ComPtr<ScriptedEngine> engine, ComPtr<ScriptedEngine> successor)
      : ZEVAsyncMFT(&kDescriptor, {1, 1, 1, 1}, /*allowTypeChangeWhileProcessing=*/false),
        m_engines{std::move(engine), std::move(successor)} {}

 private:
  HRESULT OnGetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return S_OK; }
  HRESULT OnGetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override { return S_OK; }
  HRESULT OnGetInputAvailableType(DWORD, DWORD*, IMFMediaType*) override { return S_OK; }
  HRESULT OnGetOutputAvailableType(DWORD, DWORD*, IMFMediaType*) override { return S_OK; }
  HRESULT OnSetOutputType(IMFMediaType* pType) noexcept override {
    RequestReset(ResetKind::Soft);
    return ZEVAsyncMFT::OnSetOutputType(pType);
  }
  HRESULT OnDeviceChange() noexcept override {
    RequestReset(ResetKind::Hard);
    return S_OK;
  }
  HRESULT OnEngineCreate(IZEVEngine** ppEngine) noexcept override {
    *ppEngine = ComPtr<ScriptedEngine>(m_engines[m_created]).Detach();
    m_created = std::min(m_created + 1, std::size(m_engines) - 1);
    return S_OK;
  }

  const ComPtr<ScriptedEngine> m_engines[2];
  size_t m_created = 0;
};

class Scripted : public TransformTest {
 protected:
  void SetUp() override { Open(engine, successor); }

  void Open(const ComPtr<ScriptedEngine>& first, const ComPtr<ScriptedEngine>& next) {
    ASSERT_EQ(client.Adopt(MakeComObject<ScriptedTransform>(first, next).Get()), S_OK);
    ComPtr<IMFMediaType> output;
    ASSERT_EQ(MFCreateMediaType(&output), S_OK);
    output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    output->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    ASSERT_EQ(client->SetInputType(0, MjpegType(kSmallFrame).Get(), 0), S_OK);
    ASSERT_EQ(client->SetOutputType(0, output.Get(), 0), S_OK);
  }

  void TearDown() override {
    engine->answer = ScriptedEngine::Answer::End;
    client = {};
  }

  // Handles events up to the next completion of a drain, and answers how many there have been so far.
  int CompletedDrains() {
    auto completion = std::async(std::launch::async, [this] {
      for (std::optional<MediaEventType> type; (type = client.HandleEvent()) && *type != METransformDrainComplete;) {
      }
    });
    if (completion.wait_for(5s) == std::future_status::timeout) {
      ADD_FAILURE() << "the drain does not complete";
      engine->answer = ScriptedEngine::Answer::End;
    }
    completion.get();
    client.HandlePendingEvents();
    return static_cast<int>(std::count(client.events.begin(), client.events.end(), METransformDrainComplete));
  }

  TraceCapture trace{ZEV_TRACE_INFO};  // from before the transform is made
  // The times of the frames that the client holds, in frames.
  std::vector<LONGLONG> FrameTimes() const {
    std::vector<LONGLONG> times;
    for (const ComPtr<IMFSample>& frame : client.frames) {
      LONGLONG time = -1;
      frame->GetSampleTime(&time);
      times.push_back(time / kFrameDuration);
    }
    return times;
  }

  const ComPtr<ScriptedEngine> engine = MakeComObject<ScriptedEngine>();
  const ComPtr<ScriptedEngine> successor = MakeComObject<ScriptedEngine>();
};

TEST_F(Scripted, EveryDrainMessageHasItsOwnCompletion) {
  enum class Second { FromAnotherCall, FromWithinACall };
  for (const Second second : {Second::FromAnotherCall, Second::FromWithinACall}) {
    SCOPED_TRACE(static_cast<int>(second));
    client.events.clear();
    engine->answer = ScriptedEngine::Answer::NothingYet;
    if (second == Second::FromWithinACall) {
      // As a client's code would run there when the transform lets go of something of the client's.
      engine->callFromWithin = [this] {
        EXPECT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
        engine->answer = ScriptedEngine::Answer::End;
      };
    }
    ASSERT_EQ(client.Start(), S_OK);
    ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    if (second == Second::FromAnotherCall) {
      ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
      engine->answer = ScriptedEngine::Answer::End;
    }
    EXPECT_EQ(CompletedDrains(), 2);
    ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    EXPECT_EQ(CompletedDrains(), 3);
  }
}

// No engine holds that many frames, and each failure costs one.
TEST_F(Scripted, ADrainThatOnlyFailsEndsAfter128Failures) {
  engine->answer = ScriptedEngine::Answer::Failure;
  ASSERT_EQ(client.Start(), S_OK);
  ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
  EXPECT_EQ(CompletedDrains(), 1);
  EXPECT_EQ(engine->failures, 128);
}

// A flush and the end of a drain take back every request, also the one that a waiting sample answered, so what a new
// stream asks for before that sample gives up is all the new stream's. A stop that takes nothing back is
// AStopEndsTheWaitForASurface.
TEST_F(Scripted, ASampleThatWaitedThroughARestartLeavesTheNewStreamItsRequest) {
  enum class Stop { Flush, Drain };
  engine->wantsInput = false;  // only the starts ask
  for (const Stop stop : {Stop::Flush, Stop::Drain}) {
    SCOPED_TRACE(static_cast<int>(stop));
    ASSERT_EQ(client.Start(), S_OK);
    // Between two tries of the sample, as from the client's other thread.
    engine->callWhileFull = [&] {
      EXPECT_EQ(stop == Stop::Flush ? client.Flush() : client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
      EXPECT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
    };
    EXPECT_EQ(client.Feed(NumberedFrame(0)), MF_E_NOTACCEPTING);
    client.HandlePendingEvents();
    ASSERT_EQ(client.requests, 1);
    ASSERT_EQ(client.Feed(NumberedFrame(1)), S_OK);
    ASSERT_EQ(client.AwaitFrames(1), S_OK);
    EXPECT_THAT(FrameTimes(), ElementsAre(1));
    client.frames.clear();
  }
}

TEST_F(Scripted, NoFrameOfAReplacedEngineComesOutAfterAFlush) {
  engine->framesReady = false;  // still being decoded when its device goes
  ASSERT_EQ(client.Start(), S_OK);
  EXPECT_EQ(client.Feed(NumberedFrame(0)), S_OK);
  pipeline = Pipeline(Api::D3D11);
  ASSERT_EQ(client.SetManager(pipeline.Manager()), S_OK);
  EXPECT_EQ(client.Feed(NumberedFrame(1)), S_OK) << "to the successor, which waits for the first engine's end";
  ASSERT_EQ(client.Flush(), S_OK);

  engine->framesReady = true;
  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM), S_OK);
  EXPECT_EQ(client.Feed(NumberedFrame(2)), S_OK);
  ASSERT_EQ(client.Drain(), S_OK);
  EXPECT_THAT(FrameTimes(), ElementsAre(2));
}

// After a change of device the transform asks for all the inputs that the new engine takes, whichever call finds the
// change: fewer would go unseen while the old engine's requests are still open, and leave the new one short.
TEST_F(Scripted, ANewDeviceWhileStreamingAsksForAllThatTheNewEngineTakes) {
  enum class FoundBy { ProcessInput, ProcessOutput };
  for (const FoundBy foundBy : {FoundBy::ProcessInput, FoundBy::ProcessOutput}) {
    SCOPED_TRACE(static_cast<int>(foundBy));
    const ComPtr<ScriptedEngine> first = MakeComObject<ScriptedEngine>();
    const ComPtr<ScriptedEngine> next = MakeComObject<ScriptedEngine>();
    first->wantsInput = next->wantsInput = false;  // only the start and the reset ask
    first->maxInputs = 2;
    next->maxInputs = 3;
    Open(first, next);
    ASSERT_EQ(client.Start(), S_OK);
    client.HandlePendingEvents();
    ASSERT_EQ(client.requests, 2);

    if (foundBy == FoundBy::ProcessOutput) {
      ASSERT_EQ(client.Feed(NumberedFrame(0)), S_OK);
    }
    pipeline = Pipeline(Api::D3D11);
    ASSERT_EQ(client.SetManager(pipeline.Manager()), S_OK);
    client.events.clear();
    if (foundBy == FoundBy::ProcessOutput) {
      ASSERT_EQ(client.AwaitFrames(1), S_OK);
    } else {
      ASSERT_EQ(client.Feed(NumberedFrame(0)), S_OK);
    }
    client.HandlePendingEvents();
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), METransformNeedInput), 3);
    EXPECT_EQ(client.requests, 1 + 3);
    client = {};
  }
}

TEST_F(Scripted, StatesAndMessagesAreTracedInTheirOwnWords) {
  int id = 0;
  int active = 0;
  const std::vector<std::string> creation = trace.Messages();
  ASSERT_THAT(creation, testing::Not(IsEmpty()));
  ASSERT_EQ(
      std::sscanf(creation[0].c_str(), "***AsyncMFTBase(%d) created***, current instances active: %d", &id, &active),
      2);

  const auto message = [&](MFT_MESSAGE_TYPE type, ULONG_PTR param = 0) {
    return [this, type, param] { EXPECT_EQ(client.Send(type, param), S_OK); };
  };
  const struct {
    std::function<void()> action;
    std::vector<const char*> texts;  // with the transform's number for %d
  } steps[] = {
      {message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_NOTIFY_BEGIN_STREAMING(0)"}},
      {message(MFT_MESSAGE_NOTIFY_START_OF_STREAM),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_NOTIFY_START_OF_STREAM(0)",
        "AsyncMFTBase(%d)::SetMFTState(MFT_STATE_IDLE)", "AsyncMFTBase(%d)::SetMFTState(MFT_STATE_STREAMING)"}},
      {message(MFT_MESSAGE_COMMAND_MARKER, 7),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_COMMAND_MARKER(7)"}},
      {[&] {
         engine->answer = ScriptedEngine::Answer::NothingYet;
         EXPECT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
       },
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_COMMAND_DRAIN(0)",
        "AsyncMFTBase(%d)::SetMFTState(MFT_STATE_DRAINING)"}},
      {message(MFT_MESSAGE_COMMAND_DRAIN), {"AsyncMFTBase(%d)::OnMessageDrain() - re-entrant Drain, already draining"}},
      {[&] {
         engine->answer = ScriptedEngine::Answer::End;
         EXPECT_EQ(CompletedDrains(), 2);
       },
       {"AsyncMFTBase(%d)::SetMFTState(MFT_STATE_IDLE)"}},
      {message(MFT_MESSAGE_COMMAND_DRAIN),
       {"AsyncMFTBase(%d)::OnMessageDrain() current state is idle or not running!"}},
      {message(MFT_MESSAGE_COMMAND_FLUSH),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_COMMAND_FLUSH(0)"}},
      {message(MFT_MESSAGE_NOTIFY_END_OF_STREAM),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_NOTIFY_END_OF_STREAM(0)"}},
      {message(MFT_MESSAGE_NOTIFY_END_STREAMING),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_NOTIFY_END_STREAMING(0)",
        "AsyncMFTBase(%d)::SetMFTState(MFT_STATE_NOT_RUNNING)"}},
      {message(MFT_MESSAGE_SET_D3D_MANAGER),
       {"AsyncMFTBase(%d)::ProcessMessage(): MFT Message MFT_MESSAGE_SET_D3D_MANAGER(0)"}},
      {message(static_cast<MFT_MESSAGE_TYPE>(0x10000004), 3),
       {"AsyncMFTBase(%d)::ProcessMessage(): Unhandled MFT Message(0x10000004), param(3)"}},
  };
  for (const auto& [action, texts] : steps) {
    trace.Clear();
    action();
    const std::vector<std::string> messages = trace.Messages();
    for (const char* text : texts) {
      char expected[160];
      std::snprintf(expected, sizeof(expected), text, id);
      EXPECT_THAT(messages, testing::Contains(expected));
    }
  }

  trace.Clear();
  client = {};
  char destroyed[80];
  std::snprintf(destroyed, sizeof(destroyed), "***AsyncMFTBase(%d) destroyed***, current instances active: %d", id,
                active - 1);
  EXPECT_THAT(trace.Messages(), testing::Contains(destroyed));
}

}  // namespace
}  // namespace zev::test
