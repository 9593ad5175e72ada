// What only a codec whose stream carries its size can show: changes of resolution, and the converter's module.
#include <gtest/gtest.h>

#include "base/library.h"
#include "decoder/component_loader.h"
#include "support/child_process.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/files.h"
#include "support/streams.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

// Feeds one-picture H.264 packets of 64x48 and 128x96 to a decoder on each engine, and checks
// result codes, output sizes, properties and trace text. The fixture sets only the reorder mode,
// so a test sets its other properties first and then calls Init, Submit and Take in that order.
// The converter and loader tests copy one test module under the file names they need, and run in a
// child process so that what they load ends with it.
class SizedStream : public DriverTest, public ::testing::WithParamInterface<Engine> {
 protected:
  // Answers an empty size when no picture waits, so a test can compare against ZEVSize() to show
  // that nothing came out.
  ZEVSize SizeOfNextOutput() {
    const ZEVSurfacePtr pSurface = decoder.Take();
    if (pSurface == nullptr) return {};
    return {pSurface->GetPlaneAt(0)->GetWidth(), pSurface->GetPlaneAt(0)->GetHeight()};
  }

  // The tests take a picture right after submitting it, without a drain in between.
  void SetUp() override { decoder->SetProperty(L"ReorderMode", L"LowLatency"); }

  // One key frame each, with its parameter sets.
  const Bytes small = LoadStream("decoder_64x48.h264").file.packets.at(0);
  const Bytes large = LoadStream("decoder_128x96.h264").file.packets.at(0);
  DecoderHarness decoder{GetParam(), ZEV_CODEC_H264, ZEVCreateComponentInt};
};

INSTANTIATE_TEST_SUITE_P(, SizedStream, ::testing::ValuesIn(kEngines), ::testing::PrintToStringParamName());

TEST_P(SizedStream, ALargerPictureIsRefusedUntilReinit) {
  decoder->SetProperty(L"AdaptiveResolutionChange", true);
  ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
  // The second round shows that a refusal does not make the decoder accept the same picture on the
  // next try.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(decoder.Submit(large), ZEV_RESOLUTION_CHANGED);
  // The refused size can be read already, and it is what the Reinit below passes on.
  EXPECT_EQ(PropertyOf<ZEVSize>(decoder.Decoder(), L"CurrentSize"), (ZEVSize{128, 96}));
  EXPECT_EQ(decoder.Take(), nullptr);

  ASSERT_EQ(decoder->Reinit(128, 96), ZEV_OK);
  EXPECT_EQ(decoder.Submit(large), ZEV_OK);
  EXPECT_EQ(SizeOfNextOutput(), (ZEVSize{128, 96}));
}

TEST_P(SizedStream, ASmallerPictureIsFollowedOnlyInAdaptiveMode) {
  for (const bool adaptive : {false, true}) {
    const TraceCapture trace;
    // Both rounds share one decoder, so the Init of the first must end before the properties
    // change for the second.
    decoder->Terminate();
    decoder->SetProperty(L"AdaptiveResolutionChange", adaptive);
    decoder->SetProperty(L"AllocSize", ZEVSize{96, 96});  // too small: the stream's own size wins
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 0, 0), ZEV_OK);
    EXPECT_EQ(decoder.Submit(large), ZEV_OK);
    // Both codes report the change, but only ZEV_RESOLUTION_UPDATED means that the small picture
    // was decoded as well.
    EXPECT_EQ(decoder.Submit(small), adaptive ? ZEV_RESOLUTION_UPDATED : ZEV_RESOLUTION_CHANGED);
    EXPECT_TRUE(
        trace.Contains(std::string("New resolution detected (64x48) ; adaptive mode ") + (adaptive ? "On" : "Off")));
    // The large picture was accepted before the change, so it comes out first and at its own size
    // in either mode.
    EXPECT_EQ(SizeOfNextOutput(), (ZEVSize{128, 96}));
    EXPECT_EQ(SizeOfNextOutput(), adaptive ? ZEVSize(64, 48) : ZEVSize());
  }
}

TEST_P(SizedStream, ExtradataThatNeedsMoreRoomThanInitAskedForGetsIt) {
  // The packet starts with its parameter sets, so it can serve as extradata. These announce 128x96
  // before Init asks for 64x48, and the Submit below then gives ZEV_OK instead of
  // ZEV_RESOLUTION_CHANGED.
  decoder->SetProperty(L"ExtraData", MakeInput(decoder.Context(), large).Get());
  ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
  EXPECT_EQ(decoder.Submit(large), ZEV_OK);
  EXPECT_EQ(SizeOfNextOutput(), (ZEVSize{128, 96}));
}

TEST_P(SizedStream, AnErrorThatTheDriverReportsIsMarkedOnRequest) {
  ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
  // Only the last case has both a request and an error: {false, 3} has an error that nobody asked
  // about, and {true, 0} a request without an error.
  for (const auto& [asked, code] : {std::pair{false, 3}, {true, 0}, {true, 3}}) {
    const TraceCapture trace;
    decoder->SetProperty(L"OutputDecodeErrors", asked);
    // The number -70000 does not fit in 16 bits, so the trace text below matches only if it
    // arrives whole.
    emulator::ReportDecodeError(-70000, code);
    ASSERT_EQ(decoder.Submit(small), ZEV_OK);
    const bool marked = asked && code != 0;
    EXPECT_EQ(decoder.Take()->HasProperty(L"DecoderKOBDecodeError"), marked);
    EXPECT_EQ(trace.Contains("GetDecoderStatus() poc=-70000 error=3"), marked);
  }
}

// In a 64-bit build "zev-core" becomes "zev-core-windesktop64.dll". The copy throws if the target
// exists, so a name can be installed once in a scratch folder.
std::filesystem::path InstallTestModuleAs(const std::string& name) {
  const auto path = ScratchFolder() / (name + "-windesktop" + std::to_string(8 * sizeof(void*)) + ".dll");
  std::filesystem::copy_file(ProgramPath().parent_path() / "test_converter.dll", path);
  return path;
}

TEST_P(SizedStream, OtherFormatsGoThroughTheConverterBesideTheCoreModule) {
  RunInChildProcess([this] {
    const TraceCapture trace;
    InstallTestModuleAs("zev-component-vc");
    // The converter's file alone is not enough: the same Init succeeds once the core module is
    // loaded below.
    EXPECT_EQ(decoder->Init(ZEV_SURFACE_BGRA, 64, 48), ZEV_FAIL);
    EXPECT_TRUE(trace.Contains("Cannot load vc component"));

    const Library core(InstallTestModuleAs("zev-core").c_str());
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_BGRA, 64, 48), ZEV_OK);
    ASSERT_EQ(decoder.Submit(small), ZEV_OK);
    const ZEVSurfacePtr pConverted = decoder.Take();
    // The test converter returns the decoded surface itself with its own properties added, so
    // these values show what the decoder told it.
    EXPECT_EQ(PropertyOf<int>(pConverted, L"Id"), 1000);
    EXPECT_EQ(PropertyOf<int>(pConverted, L"InputFormat"), ZEV_SURFACE_NV12);
    EXPECT_EQ(PropertyOf<int>(pConverted, L"OutputFormat"), ZEV_SURFACE_BGRA);
    EXPECT_EQ(PropertyOf<int>(pConverted, L"MemoryType"), pConverted->GetMemoryType());
    EXPECT_EQ(PropertyOf<int>(pConverted, L"ColorProfile"), 0);

    EXPECT_EQ(decoder->Init(ZEV_SURFACE_YUY2, 64, 48), ZEV_INVALID_FORMAT);
    // NV12 is what the decoder gave the converter above, so this output needs no conversion, and
    // an Id would betray one.
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_OK);
    ASSERT_EQ(decoder.Submit(small), ZEV_OK);
    EXPECT_FALSE(decoder.Take()->HasProperty(L"Id")) << "the converter of an earlier Init";
  });
}

TEST(ComponentLoader, AnUnknownNameOrAModuleWithoutTheExportIsAnError) {
  RunInChildProcess([] {
    const Library core(InstallTestModuleAs("zev-core").c_str());
    InstallTestModuleAs("zev-component-kob");
    ZEVComponentPtr pComponent;
    // Names are matched by case: this one is unknown, while the same name ending in MJPEG loads
    // below.
    EXPECT_EQ(ZEVCreateComponent(nullptr, L"ZEVVideoDecoderKOB_mjpeg", pComponent.Receive()), ZEV_NOT_SUPPORTED);
    EXPECT_EQ(ZEVCreateComponent(nullptr, L"ZEVVideoStreamParser", pComponent.Receive()), ZEV_FAIL);
    ASSERT_EQ(ZEVCreateComponent(nullptr, L"ZEVVideoDecoderKOB_MJPEG", pComponent.Receive()), ZEV_OK);
    // The module stores the id that its factory receives, so 7 is what the loader passed for this
    // name.
    EXPECT_EQ(PropertyOf<int>(pComponent, L"Id"), 7);
  });
}

}  // namespace
}  // namespace zev::test
