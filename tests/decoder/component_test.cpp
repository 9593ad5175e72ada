// The decoder as a component: its life cycle, properties, capabilities and side data.
#include <gmock/gmock.h>

#include "base/com_ptr.h"
#include "base/interface_impl.h"
#include "support/child_process.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/mjpeg_fixtures.h"
#include "zev/caps.h"
#include "zev/dump.h"

namespace zev::test {
namespace {

// Holds a decoder for MJPEG on Direct3D 11 together with one progressive and one two-field
// picture. Nothing is initialized yet, so a test can set properties first and then call Init.
class DecoderComponent : public DriverTest {
 protected:
  ZEV_RESULT Init() { return decoder->Init(ZEV_SURFACE_UNKNOWN, 64, 48); }

  // Runs a whole cycle from Init to the output surface. It is also used on a decoder that is
  // already running, so it relies on Init being accepted again there. A missing surface shows up
  // as the unknown type.
  ZEV_MEMORY_TYPE MemoryTypeOfOutput() {
    EXPECT_EQ(Init(), ZEV_OK);
    EXPECT_EQ(decoder.Submit(frame.data), ZEV_OK);
    const ZEVSurfacePtr pSurface = decoder.Take();
    return pSurface != nullptr ? pSurface->GetMemoryType() : ZEV_MEMORY_UNKNOWN;
  }

  DecoderHarness decoder{Engine::Direct3D11, ZEV_CODEC_MJPEG};
  const MjpegFrame frame = LoadMjpegClip("progressive")[0];
  const MjpegFrame twoField = LoadMjpegClip("two-field")[0];
};

TEST_F(DecoderComponent, TakesInputOnlyBetweenASuccessfulInitAndTerminate) {
  ZEVDataPtr pOutput;
  // Before Init the decoder answers as at the end of a stream, whereas Reinit reports the missing
  // initialization.
  EXPECT_EQ(decoder.Submit(frame.data), ZEV_EOF);
  EXPECT_EQ(decoder->QueryOutput(pOutput.Receive()), ZEV_EOF);
  EXPECT_EQ(decoder->Reinit(64, 48), ZEV_NOT_INITIALIZED);

  ASSERT_EQ(Init(), ZEV_OK);
  EXPECT_EQ(decoder.Submit(frame.data), ZEV_OK);
  EXPECT_EQ(decoder->Terminate(), ZEV_OK);
  // The picture submitted above was never taken, so Terminate has to free its texture as well.
  EXPECT_EQ(emulator::LiveObjectCount("ID3D11Texture2D"), 0);
  EXPECT_EQ(decoder.Submit(frame.data), ZEV_EOF);
  EXPECT_EQ(decoder.Take(), nullptr);

  for (const int32_t width : {-64, INT32_MAX}) {
    EXPECT_EQ(decoder->Init(ZEV_SURFACE_NV12, width, 48), ZEV_INVALID_RESOLUTION);
    // A failed Init must leave the decoder closed, not half open with the refused size.
    EXPECT_EQ(decoder.Submit(frame.data), ZEV_EOF);
  }
  // The failures are not final either: a proper Init brings the decoder back.
  EXPECT_EQ(MemoryTypeOfOutput(), ZEV_MEMORY_DX11);
}

TEST_F(DecoderComponent, TheEndOfTheStreamLastsUntilTheNextInput) {
  ASSERT_EQ(Init(), ZEV_OK);
  EXPECT_EQ(decoder->SubmitInput(nullptr), ZEV_EOF) << "the parser has nothing to repeat";
  ASSERT_EQ(decoder.Submit(frame.data), ZEV_OK);
  // This property works as a command: setting it ends the stream, but nothing is stored that could
  // be read back.
  EXPECT_EQ(decoder->SetProperty(L"EOF", true), ZEV_OK);
  EXPECT_FALSE(decoder->HasProperty(L"EOF"));
  decoder->Flush();
  ZEVDataPtr pOutput;
  // Flush drops the waiting picture but does not lift the end of the stream.
  EXPECT_EQ(decoder->QueryOutput(pOutput.Receive()), ZEV_EOF);
  // Now there is an earlier picture to repeat, so an empty input counts as input: it lifts the end
  // of the stream, and the next query yields a surface.
  EXPECT_EQ(decoder->SubmitInput(nullptr), ZEV_NEED_MORE_INPUT);
  EXPECT_EQ(decoder->QueryOutput(pOutput.Receive()), ZEV_OK);
}

TEST_F(DecoderComponent, PropertiesFollowTheCodec) {
  // An exact count, to be changed together with the decoder's list of properties.
  EXPECT_EQ(decoder->GetPropertiesInfoCount(), 21U);
  EXPECT_EQ(decoder->SetProperty(L"DPBSize", 2), ZEV_ACCESS_DENIED);
  EXPECT_EQ(decoder->SetProperty(L"SurfacePoolSize", 101), ZEV_OUT_OF_RANGE);
  EXPECT_EQ(decoder->SetProperty(L"CodecId", L"H265"), ZEV_OK);
  // DPBSize cannot be set directly, as seen above, but it follows the codec, which may be given by
  // name or by number.
  EXPECT_EQ(PropertyOf<int>(decoder.Decoder(), L"DPBSize"), 16);

  EXPECT_EQ(decoder->SetProperty(L"CodecId", 7), ZEV_OK);
  ASSERT_EQ(Init(), ZEV_OK);
  EXPECT_EQ(PropertyOf<int>(decoder.Decoder(), L"SurfacePoolSize"), 6);
  // The rectangle comes from the size given to Init.
  EXPECT_EQ(PropertyOf<ZEVRect>(decoder.Decoder(), L"CropRect"), (ZEVRect{0, 0, 64, 48}));

  const DecoderHarness scalable(Engine::Direct3D11, ZEV_CODEC_H264_SVC);
  // The codec of this component is not taken over into the property, which reads 0, and Init then
  // refuses it.
  EXPECT_EQ(PropertyOf<int>(scalable.Decoder(), L"CodecId"), 0);
  EXPECT_EQ(scalable->Init(ZEV_SURFACE_NV12, 64, 48), ZEV_CODEC_NOT_SUPPORTED);
}

TEST_F(DecoderComponent, TheEngineIsChosenByTheDevicesAndTheSystem) {
  decoder->SetProperty(L"EngineType", L"AUTO");
  // The pretended system version stays in the child process, so the next line sees the real
  // surroundings again. There AUTO picks DirectX 9, here DirectX 11.
  RunInChildProcess([this] { EXPECT_EQ(MemoryTypeOfOutput(), ZEV_MEMORY_DX9); }, Windows::Version61);
  EXPECT_EQ(MemoryTypeOfOutput(), ZEV_MEMORY_DX11);

  decoder->Terminate();
  // Takes the devices away from the context. AUTO then settles for DirectX 9, while naming the
  // engine still gives DirectX 11. The decoder is terminated first, as it uses those devices.
  decoder.Context()->Terminate();
  EXPECT_EQ(MemoryTypeOfOutput(), ZEV_MEMORY_DX9);
  decoder->SetProperty(L"EngineType", L"DirectX11");
  EXPECT_EQ(MemoryTypeOfOutput(), ZEV_MEMORY_DX11);
}

TEST_F(DecoderComponent, DecodeDataDescribesThePictureAlsoOnACopy) {
  decoder->SetProperty(L"Enable_Decode_Data", true);
  // The output is then a copy of the decoded surface, and the property has to be carried over to
  // it.
  decoder->SetProperty(L"SurfaceCopy", true);
  decoder->SetProperty(L"FrameRate", 25.0);
  ASSERT_EQ(Init(), ZEV_OK);
  // The numbers are in the order of the matcher below. Both steps share one decoder, so the counts
  // run on: the two fields are decoded one after the other, which takes the count from 0 to 2 and
  // the key from 1 to 3.
  const std::pair<MjpegFrame, std::array<int64_t, 4>> steps[] = {{frame, {1, 0, 3, 1}}, {twoField, {1, 2, 5, 3}}};
  for (const auto& [input, expected] : steps) {
    ASSERT_EQ(decoder.Submit(input.data, 0, 0), ZEV_OK);
    const ZEVSurfacePtr pSurface = decoder.Take();
    // One 25th of a second in units of 100 ns.
    EXPECT_EQ(pSurface->GetDuration(), 400'000);
    // Keeps the object alive for as long as the plain pointer below is used.
    const auto pProperty = PropertyOf<ZEVInterfacePtr>(pSurface, L"decode_data_id");
    const auto* pData = dynamic_cast<const DecodeData*>(pProperty.Get());
    ASSERT_NE(pData, nullptr);
    EXPECT_THAT(expected, ::testing::ElementsAre(pData->pictureType, pData->decodedCount, pData->pictureStructure,
                                                 pData->decodeKey));
  }
}

TEST_F(DecoderComponent, DumpsAreNamedAfterTheStream) {
  ASSERT_EQ(Init(), ZEV_OK);
  const ZEVDumpPtr pDump(decoder.Decoder());
  pDump->SetDumpPath(ScratchFolder().c_str());
  // The second round runs with the dumps switched off and must add nothing, so the files are
  // expected to hold exactly one picture.
  for (const bool enable : {true, false}) {
    pDump->EnableInputDump(enable);
    pDump->EnableOutputDump(enable);
    decoder.Submit(frame.data);
    decoder.Take();
  }
  EXPECT_EQ(ReadBytes(ScratchFolder() / "input_64x48.mjpeg"), frame.data);
  const Bytes output = ReadBytes(ScratchFolder() / "output_64x48.nv12");
  // That is 4608 bytes, rows without padding. Stops on any other size, because the chroma pointer
  // below is taken at offset 3072.
  ASSERT_EQ(output.size(), 64U * 48 * 3 / 2);
  EXPECT_TRUE(ShowsFrame({ZEV_SURFACE_NV12, output.data(), 64, &output[64 * 48]}, frame));
}

// Stands in for an application that supplies the output surfaces. It numbers what it makes and can
// be told to fail.
class Allocator final : public ZEVInterfaceImpl<ZEVOutputDataCallback> {
 public:
  explicit Allocator(ZEVContext* pContext) : m_pContext(pContext) {}

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID&, void**) override { return ZEV_NO_INTERFACE; }
  ZEV_RESULT ZEV_CALL AllocBuffer(ZEV_MEMORY_TYPE, size_t, ZEVBuffer**) override { return ZEV_NOT_IMPLEMENTED; }

  ZEV_RESULT ZEV_CALL AllocSurface(ZEV_MEMORY_TYPE, ZEV_SURFACE_FORMAT, int32_t width, int32_t height,
                                   int32_t allocatedWidth, int32_t allocatedHeight, ZEVSurface** ppSurface) override {
    // Leaves before the output pointer is touched, so a failure hands out no surface.
    if (result != ZEV_OK) return result;
    // The texture has the allocated size, which may exceed the picture, and the decoder flag,
    // without which Direct3D 11 could not decode into it.
    const D3D11_TEXTURE2D_DESC description = {static_cast<UINT>(allocatedWidth),
                                              static_cast<UINT>(allocatedHeight),
                                              1,
                                              1,
                                              DXGI_FORMAT_NV12,
                                              {1, 0},
                                              D3D11_USAGE_DEFAULT,
                                              D3D11_BIND_DECODER};
    ComPtr<ID3D11Texture2D> pTexture;
    m_pContext->GetDX11(ZEV_DX11_0)->CreateTexture2D(&description, nullptr, pTexture.GetAddressOf());
    m_pContext->CreateSurfaceFromDX11Native(pTexture.Get(), ppSurface, nullptr);
    (*ppSurface)->SetProperty(L"Allocation", ++count);
    // Brings the visible size back, since a surface made from a texture knows only the texture's
    // dimensions.
    return (*ppSurface)->SetCrop(0, 0, width, height);
  }

  ZEV_RESULT result = ZEV_OK;
  int count = 0;

 private:
  // Not owned, so the context must outlive the allocator.
  ZEVContext* m_pContext;
};

TEST_F(DecoderComponent, TheCallersAllocatorMakesOneSurfaceForEachPicture) {
  const auto pAllocator = ZEVMakeObject<Allocator>(decoder.Context());
  decoder->SetOutputDataCallback(pAllocator);
  ASSERT_EQ(Init(), ZEV_OK);
  for (int number = 1; number <= 8; ++number) {
    // With the caller's allocator the decoder keeps no textures of its own, and the surface of the
    // previous round was released at the end of its comparison.
    EXPECT_EQ(emulator::LiveObjectCount("ID3D11Texture2D"), 0);
    const ZEVBufferPtr pInput = MakeInput(decoder.Context(), twoField.data);
    // Properties of the input pass to the output, but they must give way to those already set
    // there.
    pInput->SetProperty(L"Allocation", -1);  // does not overwrite the surface's own
    ASSERT_EQ(decoder->SubmitInput(pInput), ZEV_OK);
    // Equal to the round's number only if both fields of the picture share one allocation.
    EXPECT_EQ(PropertyOf<int>(decoder.Take(), L"Allocation"), number);
  }

  pAllocator->result = ZEV_OUT_OF_MEMORY;
  // The allocator's own error reaches the caller of SubmitInput unchanged.
  EXPECT_EQ(decoder.Submit(twoField.data), ZEV_OUT_OF_MEMORY);
  decoder->SetOutputDataCallback(nullptr);
  // After the failure the decoder goes on without a new Init, now with its own surfaces.
  EXPECT_EQ(decoder.Submit(twoField.data), ZEV_OK);
  EXPECT_TRUE(ShowsFrame(decoder.Take(), twoField));
}

using DecoderCaps = DriverTest;

TEST_F(DecoderCaps, TheProbeFindsTheLargestSizeOfTheLadder) {
  struct Case {
    ZEV_CODEC_ID codecId;
    ZEVSize limit;
    bool hasMjpeg;
    ZEVSize expected;  // 0: no acceleration
  };
  // The probe goes down a ladder of sizes until one is accepted: a limit of 3900 x 2160 refuses
  // 3996 and lands on 3840 x 2160, and 319 x 200 is below the lowest step. For H.264 the top also
  // depends on the MJPEG profile: 4096 with it, 2048 without.
  const Case cases[] = {{ZEV_CODEC_MJPEG, {4096, 4096}, true, {3996, 2160}},
                        {ZEV_CODEC_MJPEG, {3900, 2160}, true, {3840, 2160}},
                        {ZEV_CODEC_MJPEG, {319, 200}, true, {}},
                        {ZEV_CODEC_H265, {4096, 4096}, true, {}},
                        {ZEV_CODEC_H264, {65535, 65535}, true, {4096, 4096}},
                        {ZEV_CODEC_H264, {65535, 65535}, false, {2048, 2048}},
                        {ZEV_CODEC_MJPEG, {4096, 4096}, false, {}}};
  for (const Case& c : cases) {
    emulator::LimitDecodeSize(c.limit.width, c.limit.height);
    // Nothing here takes the refusal back, so the cases without MJPEG have to stay at the end of
    // the table.
    if (!c.hasMjpeg) emulator::RefuseProfile(emulator::kProfileMjpeg);
    for (const Engine engine : kEngines) {
      SCOPED_TRACE(::testing::Message() << "case " << &c - cases << " on " << ::testing::PrintToString(engine));
      const DecoderHarness decoder(engine, c.codecId);
      const ZEVDecoderCapsPtr pCaps(decoder.Decoder());
      // No answer is given until InitCaps has probed the device.
      EXPECT_EQ(pCaps->GetAccelerationType(), -1);
      ZEVComponentCapsPrivatePtr(pCaps)->InitCaps();

      const bool accelerated = c.expected.width != 0;
      EXPECT_EQ(pCaps->GetAccelerationType(), accelerated ? 0 : -1);
      ZEVIOCapsPtr pInput;
      ASSERT_EQ(pCaps->GetInputCaps(pInput.Receive()), accelerated ? ZEV_OK : ZEV_FAIL);
      // Without acceleration there are no input capabilities to ask.
      if (!accelerated) continue;
      ZEVSize largest = {};
      pInput->GetWidthRange(nullptr, &largest.width);
      pInput->GetHeightRange(nullptr, &largest.height);
      EXPECT_EQ(largest, c.expected);
    }
  }
}

TEST_F(DecoderCaps, WithBothDevicesDxva2AnswersAndEachFormatIsListedOnce) {
  const DecoderHarness decoder(Engine::Direct3D11, ZEV_CODEC_MJPEG);
  ASSERT_EQ(decoder.Context()->InitDX9(nullptr), ZEV_OK);
  const ZEVComponentCapsPrivatePtr pProbe(decoder.Decoder());
  ASSERT_EQ(pProbe->InitCaps(), ZEV_OK);
  // This is a call of the Direct3D 11 video device, so its absence shows that the probe went to
  // DXVA2 alone.
  EXPECT_EQ(emulator::CallCount("GetVideoDecoderConfigCount"), 0);

  ZEVIOCapsPtr pOutput;
  ASSERT_EQ(ZEVDecoderCapsPtr(pProbe)->GetOutputCaps(pOutput.Receive()), ZEV_OK);
  // Formats and memory types go into one list as plain numbers, so a single comparison checks
  // order, native flags and duplicates.
  std::vector<std::pair<int, bool>> entries;
  bool native = false;
  ZEV_SURFACE_FORMAT format = {};
  for (int i = 0; pOutput->GetFormatAt(i, &format, &native) == ZEV_OK; ++i) entries.emplace_back(format, native);
  ZEV_MEMORY_TYPE type = {};
  for (int i = 0; pOutput->GetMemoryTypeAt(i, &type, &native) == ZEV_OK; ++i) entries.emplace_back(type, native);
  EXPECT_EQ(entries, (decltype(entries){{ZEV_SURFACE_YUY2, false},
                                        {ZEV_SURFACE_NV12, true},
                                        {ZEV_SURFACE_BGRA, false},
                                        {ZEV_SURFACE_RGBA, false},
                                        {ZEV_MEMORY_DX11, true},
                                        {ZEV_MEMORY_DX9, true}}));
  // The index is refused before the null outputs could matter.
  EXPECT_EQ(pOutput->GetFormatAt(-1, nullptr, nullptr), ZEV_INVALID_ARG);

  decoder.Context()->Terminate();
  // The earlier success is not remembered: without devices a new probe fails.
  EXPECT_EQ(pProbe->InitCaps(), ZEV_FAIL);
}

}  // namespace
}  // namespace zev::test
