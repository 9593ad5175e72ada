// Hosts that end at awkward moments. Each passes if its process exits with the status that it asked for.
#include <thread>

#include "mft/transform_test.h"
#include "settings.h"
#include "support/child_process.h"
#include "support/latch.h"

namespace zev::test {
namespace {

using ProcessExit = TransformTest;

TEST_F(ProcessExit, MayComeWhileOtherThreadsCreateStreamAndRelease) {
  RunInChildProcess([] {
    static Latch streaming(3);
    for (const Api api : {Api::D3D11, Api::D3D9Ex, Api::Own}) {
      std::thread([api] {
        const Pipeline own(api);
        for (bool first = true;; first = false) {
          TransformClient busy;
          busy.Create();
          busy.SetManager(own.Manager());
          busy.SetTypes();
          busy.Start();
          busy.Feed(NumberedFrame(0));
          busy.Drain();
          if (first && busy.frames.size() == 1) streaming.CountDown();
        }
      }).detach();
    }
    streaming.Wait();
  });
}

// As a host's own DLL does from its static destructors. A fiber-local slot's callback runs at that same stage.
TEST_F(ProcessExit, AHostMayCleanUpAfterThePollingThreadWasKilled) {
  RunInChildProcess([this] {
    Start();
    ASSERT_EQ(client.AwaitRequest(), S_OK);
    const PFLS_CALLBACK_FUNCTION cleanUp = [](void* pClient) WINAPI {
      TransformClient& late = *static_cast<TransformClient*>(pClient);
      late.Send(MFT_MESSAGE_COMMAND_DRAIN);
      late.Send(MFT_MESSAGE_NOTIFY_END_STREAMING);
      late.Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM);
      late.SetManager(nullptr);
      late.Shutdown();
      late.Release();
    };
    ASSERT_TRUE(FlsSetValue(FlsAlloc(cleanUp), &client));
  });
}

TEST_F(ProcessExit, MayFollowTheEndOfMediaFoundationAndOfComWithAFrameStillHeld) {
  RunInChildProcess([this] {
    Start();
    Feed({0});
    ASSERT_EQ(client.Drain(), S_OK);
    client.Release();
    EXPECT_EQ(MFShutdown(), S_OK);
    CoUninitialize();
    client.frames.clear();
  });
}

}  // namespace
}  // namespace zev::test
