// Which device the transform decodes on, and what it does when that device changes or fails.
#include "mft/transform_test.h"

namespace zev::test {
namespace {

constexpr uint32_t kOtherVendor = 0x1234;

class Devices : public TransformTest {
 protected:
  ComPtr<IUnknown> DeviceOfLastFrame() const { return DeviceOf(client.frames.back().Get()); }
  static int Copies() { return emulator::CallCount("Map") + emulator::CallCount("LockRect"); }
};

TEST_F(Devices, ItsOwnIsOnTheFirstAdapterThatSuits) {
  emulator::SetAdapters({{.vendorId = kOtherVendor, .luid = {1}},
                         {.luid = {2}, .hasOutput = false},
                         {.luid = {3}, .featureLevel = D3D_FEATURE_LEVEL_10_1},
                         {.luid = {4}}});
  Start(Api::Own);
  Feed({0});
  ASSERT_EQ(client.AwaitFrames(1), S_OK);
  EXPECT_EQ(emulator::AdapterOf(DeviceOfLastFrame().Get())->luid.LowPart, 4u);
}

TEST_F(Devices, WithoutTheHardwareThereIsNoTransform) {
  emulator::SetAdapters({{.vendorId = kOtherVendor}});
  EXPECT_EQ(client.Create(), E_OUTOFMEMORY);
  emulator::SetAdapters({{}});
  emulator::RefuseProfile(emulator::kProfileMjpeg);
  EXPECT_EQ(client.Create(), E_OUTOFMEMORY);
}

TEST_F(Devices, APipelineOnAnotherMakersAdapterIsRefused) {
  emulator::SetAdapters({{.vendorId = kOtherVendor}, {.luid = {2}}});
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    ASSERT_EQ(client.Create(), S_OK);
    ASSERT_EQ(client->SetInputType(0, MjpegType(kSmallFrame).Get(), 0), S_OK) << "makes a device of its own";
    ASSERT_EQ(client.SetManager(Pipeline(api).Manager()), S_OK);
    EXPECT_EQ(client.SetTypes(), MF_E_UNSUPPORTED_D3D_TYPE);
  }
}

TEST_F(Devices, WithoutAnyTheStreamDoesNotStart) {
  Open(Api::Own);
  ASSERT_EQ(client.SetManager(Pipeline(Api::D3D11).Manager()), S_OK);
  ASSERT_EQ(client.SetManager(nullptr), S_OK);
  emulator::SetAdapters({{.vendorId = kOtherVendor}});
  EXPECT_EQ(client.Start(), E_FAIL);
}

TEST_F(Devices, APlainDirect3D9DeviceIsReplacedByOneOfItsOwn) {
  Start(Api::D3D9);
  Feed({0});
  ASSERT_EQ(client.AwaitFrames(1), S_OK);
  EXPECT_NE(ZEVCOMInterfacePtr_T<IDirect3DDevice9Ex>(DeviceOfLastFrame()), nullptr);
}

TEST_F(Devices, AManagerHandedOverLateWinsOverItsOwn) {
  for (const Api api : {Api::D3D9Ex, Api::D3D11}) {
    for (const bool streaming : {false, true}) {
      Open(Api::Own);
      if (streaming) {
        ASSERT_EQ(client.Start(), S_OK);
      }
      pipeline = Pipeline(api);
      ASSERT_EQ(client.SetManager(pipeline.Manager()), S_OK);
      if (!streaming) {
        ASSERT_EQ(client.Start(), S_OK);
      }

      Feed({0});
      ASSERT_EQ(client.AwaitFrames(1), S_OK);
      EXPECT_EQ(DeviceOfLastFrame(), pipeline.Device());
      EXPECT_THAT(Numbers(), ElementsAre(0));
    }
  }
  EXPECT_EQ(Copies(), 0);
}

TEST_F(Devices, TheStreamStartsAgainAfterTheManagerWasTakenAway) {
  Start();
  Feed({0, 1});
  ASSERT_EQ(client.SetManager(nullptr), S_OK);
  ASSERT_EQ(client.Flush(), S_OK);
  ASSERT_EQ(client.Start(), S_OK);
  Feed({2, 3});
  ASSERT_EQ(client.Drain(), S_OK);
  EXPECT_THAT(Numbers(), ElementsAre(0, 2, 3));
  EXPECT_NE(DeviceOfLastFrame(), pipeline.Device());
}

TEST_F(Devices, AFrameInFlightIsCopiedToTheNewDevice) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    for (const GUID& subtype : {MFVideoFormat_NV12, MFVideoFormat_YUY2}) {
      Start(api, subtype);
      Feed({0});
      ASSERT_EQ(client.AwaitRequest(), S_OK);
      ASSERT_EQ(pipeline.ReplaceDevice(), S_OK);
      Feed({1});
      ASSERT_EQ(client.AwaitFrames(2), S_OK);
      EXPECT_EQ(DeviceOfLastFrame(), pipeline.Device());

      const int copies = Copies();
      Feed({2, 3});
      ASSERT_EQ(client.Drain(), S_OK);
      EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3));
      EXPECT_EQ(DeviceOfLastFrame(), pipeline.Device());
      EXPECT_EQ(Copies(), copies) << "later frames are decoded there";
    }
  }
}

// While the new device refuses a decoder, the old engine goes on and every frame is a copy.
TEST_F(Devices, CopiesDoNotOverwriteEachOther) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    Start(api);
    ASSERT_EQ(pipeline.ReplaceDevice(), S_OK);
    emulator::FailCall("CreateVideoDecoder", E_FAIL, 1, emulator::kForever);
    Feed({0, 1, 2, 3});
    ASSERT_EQ(client.Drain(), S_OK);
    EXPECT_THAT(Numbers(), ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(DeviceOfLastFrame(), pipeline.Device());
    emulator::StopFailing();
  }
}

// The engine asks its device about NV12, then YUY2, once as it starts. One failed answer must not leave it making
// textures of a format that no Direct3D 11 device takes, which the copies to a new device are.
TEST_F(Devices, AFailedQuestionAboutAFormatCostsNoCopy) {
  for (const auto& [subtype, question] : {std::pair{MFVideoFormat_NV12, 1}, std::pair{MFVideoFormat_YUY2, 2}}) {
    Open(Api::D3D11, subtype);
    const int failedCalls = emulator::FailedCallCount();
    emulator::FailCall("ID3D11Device::CheckFormatSupport", E_FAIL, question);
    ASSERT_EQ(client.Start(), S_OK);
    ASSERT_EQ(emulator::FailedCallCount(), failedCalls + 1) << "the engine has asked";
    ASSERT_EQ(pipeline.ReplaceDevice(), S_OK);
    emulator::FailCall("CreateVideoDecoder", E_FAIL, 1, emulator::kForever);
    Feed({0, 1});
    EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 1));
    emulator::StopFailing();
  }
}

TEST_F(Devices, ADrainRightAfterTheChangeDeliversTheNewEnginesFrame) {
  Start();
  pipeline = Pipeline(Api::D3D11);
  ASSERT_EQ(client.SetManager(pipeline.Manager()), S_OK);
  Feed({7});
  EXPECT_THAT(DrainedNumbers(), ElementsAre(7));
}

TEST_F(Devices, AFrameLeftOnTheOldDeviceIsNotHandedOut) {
  const std::pair<Api, Api> changes[] = {
      {Api::D3D11, Api::D3D11}, {Api::D3D11, Api::D3D9Ex}, {Api::D3D9Ex, Api::D3D11}};
  for (const auto& [first, next] : changes) {
    Start(first);
    Feed({0});
    ASSERT_EQ(client.Send(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    ASSERT_EQ(client.Send(MFT_MESSAGE_NOTIFY_END_STREAMING), S_OK);
    ASSERT_EQ(client.SetManager(Pipeline(next).Manager()), S_OK);

    MFT_OUTPUT_DATA_BUFFER output = {};
    DWORD status = 0;
    EXPECT_EQ(client->ProcessOutput(0, 1, &output, &status), S_OK);
    EXPECT_EQ(output.dwStatus, DWORD{MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE});
    EXPECT_EQ(output.pSample, nullptr);
  }
}

TEST_F(Devices, TheStreamRecoversFromALostDevice) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    Start(api);
    Feed({0});
    ASSERT_EQ(client.AwaitRequest(), S_OK);
    emulator::RemoveDevice(pipeline.Device());
    Feed({1, 2});
    ASSERT_EQ(pipeline.ReplaceDevice(), S_OK);
    Feed({3, 4, 5});
    EXPECT_THAT(DrainedNumbers(), ElementsAre(0, 3, 4, 5)) << "frame 3 finds the device replaced, and moves there";
  }
}

TEST_F(Devices, AStartThatFailedWorksTheSecondTime) {
  Open();
  emulator::FailCall("CreateVideoDecoder");
  ASSERT_EQ(client.Start(), E_FAIL);
  ASSERT_EQ(client.Start(), S_OK);
  Feed({0});
  EXPECT_THAT(DrainedNumbers(), ElementsAre(0));
}

TEST_F(Devices, AFailedChangeOfDeviceCostsOneFrame) {
  Start();
  ASSERT_EQ(client.SetManager(Pipeline(Api::D3D9Ex).Manager()), S_OK);
  emulator::FailCall("CreateSurface");
  Feed({0, 1, 2});
  EXPECT_THAT(DrainedNumbers(), ElementsAre(1, 2));
}

TEST_F(Devices, AFailedChangeOfFormatLetsNoFrameOutInTheOldOne) {
  for (const bool withNewDevice : {false, true}) {
    Start(Api::D3D9Ex);
    Feed({0});
    ASSERT_EQ(client.Drain(), S_OK);
    client.frames.clear();
    ASSERT_EQ(client.SetTypes(kSmallFrame, MFVideoFormat_YUY2), S_OK);
    if (withNewDevice) {
      ASSERT_EQ(client.SetManager(Pipeline(Api::D3D9Ex).Manager()), S_OK);
    }
    emulator::FailCall("LockDevice");
    ASSERT_EQ(client.Start(), E_FAIL);

    emulator::FailCall("LockDevice");
    EXPECT_EQ(client.Start(), E_FAIL) << "the old engine is of no use";
    ASSERT_EQ(client.Start(), S_OK);
    Feed({1});
    ASSERT_EQ(client.AwaitFrames(1), S_OK);
    EXPECT_EQ(emulator::MemoryOf(SurfaceOf(client.frames[0].Get()).Get())->planes.size(), 1u);
  }
}

TEST_F(Devices, EachFailingDriverCallCostsAnErrorOrAFrameAndNothingElse) {
  size_t failures = 0;
  const auto arm = [](int nth) { emulator::FailCall(emulator::kAnyCall, E_FAIL, nth); };
  const auto disarm = [&] {
    emulator::StopFailing();
    return std::exchange(failures, emulator::FailedCalls().size()) != emulator::FailedCalls().size();
  };
  for (const Api api : {Api::D3D11, Api::D3D9Ex, Api::Own}) EXPECT_GT(FailEachInTurn(api, arm, disarm), 20);
}

}  // namespace
}  // namespace zev::test
