// The end of a transform: shut down or merely released, at any moment, from any thread, or not at all.
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "mft/com_object.h"
#include "mft/transform_test.h"
#include "settings.h"
#include "support/child_process.h"

namespace zev::test {
namespace {

// A client that lives in Media Foundation's callbacks, and does everything from inside them.
class CallbackClient : public ZEVCOMInterfaceImpl<IMFAsyncCallback> {
 public:
  enum class Ending { Drain, Shutdown, Release };

  CallbackClient(IMFTransform* transform, int frameCount, Ending ending)
      : m_transform(transform), m_frameCount(frameCount), m_ending(ending) {}

  // Answers the numbers of the frames that came out.
  std::future<std::vector<int>> Run() {
    auto result = m_done.get_future();
    Listen();
    return result;
  }

  STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }

  STDMETHODIMP Invoke(IMFAsyncResult* result) override {
    ComPtr<IMFMediaEvent> event;
    MediaEventType type = MEUnknown;
    if (SUCCEEDED(Events()->EndGetEvent(result, &event))) event->GetType(&type);
    if (type == METransformNeedInput) Feed();
    if (type == METransformHaveOutput) Collect();

    if (type == METransformDrainComplete || type == MEUnknown || (m_fed == m_frameCount && m_ending != Ending::Drain)) {
      if (m_ending == Ending::Shutdown) {
        EXPECT_EQ(ZEVCOMInterfacePtr_T<IMFShutdown>(m_transform)->Shutdown(), S_OK);
      }
      m_transform = nullptr;
      m_done.set_value(m_numbers);
    } else {
      Listen();
    }
    return S_OK;
  }

 private:
  ComPtr<IMFMediaEventGenerator> Events() const { return ZEVCOMInterfacePtr_T<IMFMediaEventGenerator>(m_transform); }

  // The next callback may run, and end everything, before this one has returned.
  void Listen() { EXPECT_EQ(Events()->BeginGetEvent(this, nullptr), S_OK); }

  void Feed() {
    EXPECT_EQ(m_transform->ProcessInput(0, NumberedFrame(m_fed++).Get(), 0), S_OK);
    if (m_fed == m_frameCount && m_ending == Ending::Drain) m_transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
  }

  void Collect() {
    ComPtr<IMFSample> frame;
    ASSERT_EQ(CollectOutput(m_transform.Get(), frame), S_OK);
    m_numbers.push_back(NumberInPixels(frame.Get()).value_or(-1));
  }

  ComPtr<IMFTransform> m_transform;
  const int m_frameCount;
  const Ending m_ending;
  int m_fed = 0;
  std::vector<int> m_numbers;
  std::promise<std::vector<int>> m_done;
};

// Stands for anything of the client's that a sample keeps alive.
class Tenant : public ZEVCOMInterfaceImpl<IUnknown> {
 public:
  explicit Tenant(std::function<void()> onEnd) : m_onEnd(std::move(onEnd)) {}
  ~Tenant() override { m_onEnd(); }

 private:
  std::function<void()> m_onEnd;
};

// Hands out a copy of its bytes for the time of a lock, as a buffer in device memory does.
class FleetingBuffer : public ZEVCOMInterfaceImpl<IMFMediaBuffer> {
 public:
  explicit FleetingBuffer(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)), m_mapped(m_bytes.size()) {}

  STDMETHODIMP Lock(BYTE** data, DWORD* maxLength, DWORD* length) override {
    if (locks++ == 0) m_mapped = m_bytes;
    *data = m_mapped.data();
    *maxLength = *length = m_bytes.size();
    return S_OK;
  }
  STDMETHODIMP Unlock() override {
    if (--locks == 0) std::fill(m_mapped.begin(), m_mapped.end(), 0);
    return S_OK;
  }
  STDMETHODIMP GetCurrentLength(DWORD* length) override { return GetMaxLength(length); }
  STDMETHODIMP SetCurrentLength(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetMaxLength(DWORD* length) override {
    *length = m_bytes.size();
    return S_OK;
  }

  std::atomic<int> locks = 0;

 private:
  const std::vector<uint8_t> m_bytes;
  std::vector<uint8_t> m_mapped;
};

class Lifetime : public TransformTest {
 protected:
  static ComPtr<IMFSample> WithTenant(ComPtr<IMFSample> sample, std::function<void()> onEnd) {
    sample->SetUnknown(MFSampleExtension_Token, MakeComObject<Tenant>(std::move(onEnd)).Get());
    return sample;
  }
};

TEST_F(Lifetime, AClientMayDoEverythingInsideItsCallbacks) {
  using Ending = CallbackClient::Ending;
  for (const Ending ending : {Ending::Drain, Ending::Shutdown, Ending::Release}) {
    Start();
    const ComPtr<CallbackClient> callbacks = MakeComObject<CallbackClient>(client.Transform(), 10, ending);
    client.Release();
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    if (ending == Ending::Drain) expected.push_back(9);
    EXPECT_EQ(callbacks->Run().get(), expected);
  }
}

TEST_F(Lifetime, FramesOutliveATransformReleasedInMidStream) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex, Api::Own}) {
    for (const bool shutDown : {false, true}) {
      Start(api);
      Feed({0, 1, 2});
      if (shutDown) {
        EXPECT_EQ(client.Shutdown(), S_OK);
      }
      client.Release();
      pipeline = Pipeline(Api::Own);
      EXPECT_THAT(Numbers(), ElementsAre(0, 1));

      std::thread([frames = std::move(client.frames)] {}).join();
      EXPECT_TRUE(emulator::WaitForNoLiveObjects(std::chrono::seconds(5)));
    }
  }
}

TEST_F(Lifetime, AnInputStaysLockedWhileInUseAndGoesWithItsFrame) {
  const ComPtr<FleetingBuffer> buffer = MakeComObject<FleetingBuffer>(NumberedJpeg(5));
  std::promise<void> released;
  Start();
  {
    ComPtr<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(&sample), S_OK);
    sample->AddBuffer(buffer.Get());
    EXPECT_EQ(client.Feed(WithTenant(sample, [&] { released.set_value(); })), S_OK);
  }
  EXPECT_THAT(DrainedNumbers(), ElementsAre(5));
  released.get_future().wait();
  client = {};
  pipeline = Pipeline(Api::Own);
  EXPECT_TRUE(emulator::WaitForNoLiveObjects(std::chrono::seconds(5)));
  EXPECT_EQ(buffer->locks, 0);
}

TEST_F(Lifetime, AfterShutdownNothingStartsAgain) {
  Start();
  Feed({0});
  const ZEVCOMInterfacePtr_T<IMFShutdown> shutdown(client.Transform());
  MFSHUTDOWN_STATUS status = MFSHUTDOWN_INITIATED;
  EXPECT_EQ(shutdown->GetShutdownStatus(&status), MF_E_INVALIDREQUEST);
  EXPECT_EQ(shutdown->Shutdown(), S_OK);
  EXPECT_EQ(shutdown->Shutdown(), E_FAIL);
  EXPECT_EQ(shutdown->GetShutdownStatus(&status), S_OK);
  EXPECT_EQ(status, MFSHUTDOWN_COMPLETED);

  ComPtr<IMFMediaEvent> event;
  ComPtr<IMFSample> frame;
  EXPECT_EQ(client.Events()->GetEvent(0, &event), MF_E_SHUTDOWN);
  EXPECT_EQ(client.Events()->QueueEvent(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
  EXPECT_EQ(client.Start(), MF_E_SHUTDOWN);
  EXPECT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
  EXPECT_EQ(client.Send(MFT_MESSAGE_COMMAND_FLUSH), S_OK);
  EXPECT_EQ(client->ProcessInput(0, NumberedFrame(1).Get(), 0), MF_E_NOTACCEPTING);
  EXPECT_EQ(CollectOutput(client.Transform(), frame), E_UNEXPECTED);
}

TEST_F(Lifetime, ShutdownWakesAClientThatWaitsForAnEvent) {
  Open();
  auto waiting = std::async(std::launch::async, [this] { return client.AwaitRequest(); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(client.Shutdown(), S_OK);
  EXPECT_EQ(waiting.get(), MF_E_SHUTDOWN);
}

// The frame cannot be brought to the new device, so it is the polling thread that lets go of its input.
TEST_F(Lifetime, ASampleMayTakeTheTransformWithIt) {
  Start();
  ASSERT_EQ(client.AwaitRequest(), S_OK);
  ASSERT_EQ(pipeline.ReplaceDevice(), S_OK);
  emulator::RemoveDevice(pipeline.Device());

  std::promise<void> fed;
  const auto ended = std::make_shared<std::promise<void>>();
  const std::future<void> whenEnded = ended->get_future();
  ComPtr<IMFSample> sample = WithTenant(NumberedFrame(0), [this, ended, whenFed = fed.get_future().share()] {
    whenFed.wait();
    EXPECT_EQ(client.Shutdown(), S_OK);
    client.Release();
    ended->set_value();
  });
  EXPECT_EQ(client->ProcessInput(0, sample.Get(), 0), S_OK);
  fed.set_value();
  sample = nullptr;
  whenEnded.wait();
}

TEST_F(Lifetime, MessagesFromSeveralThreadsAtOnceNeverHang) {
  const MFT_MESSAGE_TYPE messages[] = {MFT_MESSAGE_NOTIFY_START_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN,
                                       MFT_MESSAGE_NOTIFY_START_OF_STREAM, MFT_MESSAGE_NOTIFY_END_STREAMING,
                                       MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_COMMAND_FLUSH,
                                       MFT_MESSAGE_SET_D3D_MANAGER};
  Open(Api::Own);
  std::atomic<int> drains = 0;
  std::vector<std::jthread> threads;
  for (size_t stride = 1; stride <= 3; ++stride) {
    threads.emplace_back([&, stride] {
      for (size_t step = 0; step < 70; ++step) {
        const MFT_MESSAGE_TYPE message = messages[step * stride % std::size(messages)];
        EXPECT_EQ(client.Send(message), S_OK);
        drains += message == MFT_MESSAGE_COMMAND_DRAIN;
        // Too few between two flushes to use up the surfaces, which nobody might be left to free.
        if (stride == 1 && message == MFT_MESSAGE_NOTIFY_START_OF_STREAM) {
          client->ProcessInput(0, NumberedFrame(0).Get(), 0);
        }
        ComPtr<IMFSample> frame;
        while (SUCCEEDED(CollectOutput(client.Transform(), frame))) {
        }
      }
    });
  }
  threads.clear();

  ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_END_STREAMING), S_OK);
  client.HandlePendingEvents();
  EXPECT_EQ(std::count(client.events.begin(), client.events.end(), METransformDrainComplete), drains);
}

TEST_F(Lifetime, AProcessMayExitInMidStream) {
  RunInChildProcess([this] {
    Start();
    Feed({0, 1, 2});
  });
}

TEST_F(Lifetime, AHostMayFreeTheModuleInMidStream) {
  RunInChildProcess([this] {
    Start();
    const HMODULE module = GetModuleHandleW(kModuleFileName);
    for (int i = 0; i < 4; ++i) FreeLibrary(module);
    Feed({0, 1});
    EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 1));
  });
}

}  // namespace
}  // namespace zev::test
