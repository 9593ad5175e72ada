// What each engine asks of the driver when it sets up, and what it does when the driver refuses.
#include <gmock/gmock.h>

#include <array>

#include "decoder/dxva2/decode_engine_dxva2.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/mjpeg_fixtures.h"
#include "support/trace_capture.h"
#include "zev/parsed_data_mjpeg.h"

namespace zev::test {
namespace {

using namespace emulator;

constexpr auto kDX11 = Engine::Direct3D11;
constexpr auto kDxva2 = Engine::Dxva2;

// The recording starts before each test. A test that loops over cases calls StartRecording again,
// and then finds its own requests from index 0 on.
class EngineSetUp : public DriverTest {
 protected:
  EngineSetUp() { StartRecording(); }

  // No parser stands between the test and the engine.
  static ZEV_RESULT Init(const DecoderHarness& decoder) {
    return decoder->Init(ZEV_DECODER_INPUT_BUFFER_PACKS, 176, 144);
  }

  // Refused requests are in the list too, in the order in which they were made, so a chain of
  // fallbacks can be read from it. Only Data1 is kept: two profiles with the same first word would
  // look alike.
  static std::vector<unsigned long> ProfilesTried() {
    std::vector<unsigned long> firstWords;
    for (const DecoderRequest& request : RecordedDecoders()) firstWords.push_back(request.profile.Data1);
    return firstWords;
  }
};

TEST_F(EngineSetUp, EachCodecHasItsProfileAndConfiguration) {
  struct Case {
    ZEV_CODEC_ID codecId;
    // An empty GUID says that Direct3D 11 has no profile for the codec, and Init is then expected
    // to fail.
    GUID dx11;
    GUID dxva2;
    // Values left out are zero: {2, 0, 1, 1, 2} for H.264 stands for 2, 0, 1, 1, 2, 0, 0, so the
    // last two fields are checked as well.
    std::array<UINT, 7> config;  // for DXVA2; the fields as below
    const char* name;
  };
  const Case cases[] = {
      {ZEV_CODEC_MPEG2, kProfileMpeg2, kProfileMpeg2, {1}, "KOB MPEG2 Vld"},
      {ZEV_CODEC_MPEG1, {}, kProfileMpeg1, {1}, "KOB MPEG1 Vld"},
      {ZEV_CODEC_MPEG4, kProfileMpeg4Asp, kProfileMpeg4, {1}, "KOB MPEG4 AspVld"},
      {ZEV_CODEC_WMV3, kProfileVc1, kProfileVc1, {1, 1}, "KOB WMV"},
      {ZEV_CODEC_VC1, kProfileVc1, kProfileVc1, {1, 1}, "KOB VC1"},
      {ZEV_CODEC_H264, kProfileH264, kProfileH264, {2, 0, 1, 1, 2}, "KOB H264"},
      {ZEV_CODEC_H264VLDMVC, kProfileH264Stereo, kProfileH264Mvc, {2, 0, 1, 1, 2, 2}, "KOB H264 MVC"},
      {ZEV_CODEC_MJPEG, kProfileMjpeg, kProfileMjpeg, {1}, "MJPEG"},
      {ZEV_CODEC_H265, kProfileH265, kProfileH265, {1}, "KOB H265"},
      {ZEV_CODEC_MPEG2_IDCT, kProfileMpeg2Idct, kProfileMpeg2Idct, {0, 1, 1, 1}, "KOB MPEG2 Idct"},
      {ZEV_CODEC_WMV9_IDCT, kProfileWmv9Idct, kProfileVc1Idct, {0, 1, 1, 1, 0, 0, 3}, "KOB WMV9 Idct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TraceCapture trace;
    StartRecording();
    ASSERT_EQ(Init(DecoderHarness(kDxva2, c.codecId, ZEVCreateComponentInt)), ZEV_OK);
    // A copy, since a reference taken through at() would dangle if the list is a temporary.
    const DecoderRequest request = RecordedDecoders().at(0);
    const auto& config = request.config;
    EXPECT_EQ(request.profile, c.dxva2);
    EXPECT_EQ(config.guidConfigResidDiffEncryption, kNoEncryption);
    EXPECT_THAT(c.config, ::testing::ElementsAre(config.ConfigBitstreamRaw, config.ConfigMBcontrolRasterOrder,
                                                 config.ConfigResidDiffAccelerator, config.ConfigHostInverseScan,
                                                 config.ConfigSpecificIDCT, config.Config4GroupedCoefs,
                                                 config.ConfigDecoderSpecific));
    EXPECT_TRUE(trace.Contains("InitDecoder() OK! Video DVXA2 HW DECODER (176x144) for input stream; profile: " +
                               std::string(c.name) + " Unencrypted Config Profile"));

    const bool supported = c.dx11 != GUID{};
    ASSERT_EQ(Init(DecoderHarness(kDX11, c.codecId)), supported ? ZEV_OK : ZEV_FAIL);
    if (!supported) continue;
    // The recording was not restarted between the two engines, so index 0 is still the DXVA2
    // request.
    EXPECT_EQ(RecordedDecoders().at(1).profile, c.dx11);
  }
}

// Heights go up to a multiple of 32: 144 becomes 160, 40 becomes 64 and 200 becomes 224, while a
// width of 176 stays. AllocSize shows only in the first DXVA2 request. Direct3D 11 names no
// targets in its description, DXVA2 all three surfaces of the pool.
TEST_F(EngineSetUp, TheDecoderIsDescribedAsEachApiWantsIt) {
  using Description = std::array<uint32_t, 4>;  // width, height, format, targets
  // The D3DFORMAT enumeration has no NV12, so DXVA2 names it by its FourCC.
  constexpr uint32_t kNv12 = MAKEFOURCC('N', 'V', '1', '2');
  for (const Engine engine : kEngines) {
    const DecoderHarness decoder(engine, ZEV_CODEC_MJPEG);
    decoder->SetProperty(L"AdaptiveResolutionChange", true);
    decoder->SetProperty(L"AllocSize", ZEVSize{320, 200});
    decoder->SetProperty(L"SurfacePoolSize", 3);
    ASSERT_EQ(decoder->Init(ZEV_SURFACE_YUY2, 176, 144), ZEV_OK);
    ASSERT_EQ(decoder->Reinit(0, 40), ZEV_OK);
    // Three and not six: the surfaces made by Init do not stay alive beside those in use after
    // Reinit. The count has to be taken while the decoder still exists.
    EXPECT_EQ(LiveObjectCount(engine == kDX11 ? "ID3D11Texture2D" : "IDirect3DSurface9"), 3);
  }
  std::vector<Description> descriptions;
  for (const DecoderRequest& r : RecordedDecoders())
    descriptions.push_back({r.width, r.height, r.format, r.targetCount});
  EXPECT_EQ(descriptions, (std::vector<Description>{{176, 160, DXGI_FORMAT_NV12, 0},
                                                    {176, 64, DXGI_FORMAT_NV12, 0},
                                                    {320, 224, D3DFMT_YUY2, 3},
                                                    {176, 64, kNv12, 3}}));
}

TEST_F(EngineSetUp, Direct3D11TakesTheDriversLastConfigurationOrTheDecoderSpecificOne) {
  // Three GUIDs come first in the structure, so the 2 is ConfigBitstreamRaw. The entries differ
  // just in ConfigDecoderSpecific, which tells below which one was taken.
  std::vector<D3D11_VIDEO_DECODER_CONFIG> configs(3, {kNoEncryption, kNoEncryption, kNoEncryption, 2});
  for (USHORT i = 0; i < 3; ++i) configs[i].ConfigDecoderSpecific = i;
  SetDecoderConfigs(kProfileH264, configs);
  SetDecoderConfigs(kProfileH265, configs);
  SetDecoderConfigs(kProfileH264Stereo, {});
  for (const auto codecId : {ZEV_CODEC_H264, ZEV_CODEC_H265, ZEV_CODEC_H264VLDMVC})
    Init(DecoderHarness(kDX11, codecId));

  const std::vector<DecoderRequest> requests = RecordedDecoders();
  ASSERT_EQ(requests.size(), 3U);
  // H.264 takes the entry marked 1 although one marked 2 follows it; H.265 takes the last.
  EXPECT_EQ(requests[0].config.ConfigDecoderSpecific, 1);
  EXPECT_EQ(requests[1].config.ConfigDecoderSpecific, 2);
  EXPECT_EQ(requests[2].config.ConfigBitstreamRaw, 4U) << "without any of the driver's, our own stays";
}

TEST_F(EngineSetUp, ARefusedProfileFallsToTheNext) {
  for (const GUID& profile : {kProfileH264Stereo, kProfileH264Mvc, kProfileMpeg4Asp, kProfileMjpeg})
    RefuseProfile(profile);
  const auto stereo = kProfileH264Stereo.Data1, mvc = kProfileH264Mvc.Data1, plain = kProfileH264.Data1;
  struct Case {
    Engine engine;
    ZEV_CODEC_ID codecId;
    const wchar_t* mvcType;
    std::vector<unsigned long> tried;
    ZEV_RESULT result;
    const char* trace;
  };
  // AUTO goes from the stereo profile to the MVC one and then to plain H.264; QOR begins at the
  // second. Microsoft stops at the stereo profile on Direct3D 11, while DXVA2 still falls back to
  // plain H.264. MJPEG has no second profile, and there the two engines fail with different codes.
  const Case cases[] = {
      {kDX11, ZEV_CODEC_H264VLDMVC, L"AUTO", {stereo, mvc, plain}, ZEV_OK, "Config Profile - fallback for MVCZEVD"},
      {kDX11, ZEV_CODEC_H264VLDMVC, L"QOR", {mvc, plain}, ZEV_OK, "Config Profile - fallback for MVCZEVD"},
      {kDX11, ZEV_CODEC_H264VLDMVC, L"Microsoft", {stereo}, ZEV_FAIL, "CreateVideoDecoder MMS MVC failed"},
      {kDxva2, ZEV_CODEC_H264VLDMVC, L"Microsoft", {mvc, plain}, ZEV_OK, "Config Profile- fallback for MVCZEVD"},
      {kDX11, ZEV_CODEC_MPEG4, L"AUTO", {kProfileMpeg4Asp.Data1, kProfileMpeg4.Data1}, ZEV_OK, "Init OK!"},
      {kDX11, ZEV_CODEC_MJPEG, L"AUTO", {kProfileMjpeg.Data1}, ZEV_FAIL, "CreateVideoDecoder failed; profile:MJPEG"},
      {kDxva2, ZEV_CODEC_MJPEG, L"AUTO", {kProfileMjpeg.Data1}, ZEV_CODEC_NOT_SUPPORTED, "decoder; profile: MJPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    StartRecording();
    const TraceCapture trace;
    const DecoderHarness decoder(c.engine, c.codecId, ZEVCreateComponentInt);
    decoder->SetProperty(L"MVCType", c.mvcType);
    EXPECT_EQ(Init(decoder), c.result);
    EXPECT_EQ(ProfilesTried(), c.tried);
    EXPECT_TRUE(trace.Contains(c.trace));
  }
}

TEST_F(EngineSetUp, ClearingARenderTargetZeroesEveryPlane) {
  const ZEVContextExPtr pContext = MakeContext();
  ASSERT_EQ(pContext->InitDX9(nullptr), ZEV_OK);
  const Bytes image = LoadMjpegClip("progressive")[0].data;
  // The record points into image and holds no copy, so image has to outlive the loop.
  const ZEVParsedDataMJPEG record = {image.data(), 0, static_cast<uint32_t>(image.size()), 64, 48};
  for (const ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_NV12, ZEV_SURFACE_YUY2}) {
    ZEVDecodeEngineImplDXVA2 engine(pContext);
    ASSERT_EQ(engine.InitDecoder({.codecId = ZEV_CODEC_MJPEG, .size = {64, 48}, .poolSize = 1, .format = format}),
              ZEV_OK);
    // The elements of a braced list are evaluated from left to right, which keeps these calls in
    // the order of a decode, with the clearing last. All of them have run before the first result
    // is checked.
    for (const ZEV_RESULT result :
         {engine.PrepareParsedData(dxva::BytesOf(record)), engine.SetRenderingParameters(),
          engine.PrepareDecodeBuffers(dxva::BytesOf(record)), engine.BeginDecodeFrame(), engine.DecodeFrame(),
          engine.EndDecodeFrame(), engine.UpdatePictureRecord(MakeInput(pContext, image), false),
          engine.ClearSurface(0)}) {
      ASSERT_EQ(result, ZEV_OK);
    }
    EXPECT_THAT(ReadSurface(engine.TakeNextReadyPicture(false).value().pSurface).Joined(), ::testing::Each(0));
    // With a poolSize of 1, index 0 is the only surface and 1 lies past the end.
    EXPECT_EQ(engine.ClearSurface(1), ZEV_FAIL);
  }
}

}  // namespace
}  // namespace zev::test
