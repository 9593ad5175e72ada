// The ways through the base engine that MJPEG never takes, with a component that hands back what it was given.
#include "mft/engine.h"

#include <thread>

#include "base/property_storage_ex_impl.h"
#include "mft/media_buffer.h"
#include "mft/transform_test.h"
#include "support/latch.h"

namespace zev::test {
namespace {

constexpr int kNumber = 41;
constexpr uint8_t kShade = kNumber + 1;

// Holds an input in the component, and so under the engine's lock, until it is opened.
struct Gate {
  Latch entered{1};
  Latch open{1};
};

class Echo : public ZEVPropertyStorageExImpl_T<ZEVInterfaceImpl<ZEVComponent>> {
 public:
  ZEV_RESULT ZEV_CALL QueryInterface(const GUID&, void**) override { return ZEV_NO_INTERFACE; }
  ZEV_RESULT ZEV_CALL Init(ZEV_SURFACE_FORMAT, int32_t, int32_t) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Reinit(int32_t, int32_t) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Terminate() override { return Flush(); }
  ZEV_RESULT ZEV_CALL Drain() override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Flush() override { return SubmitInput(nullptr); }
  ZEVContext* ZEV_CALL GetContext() override { return nullptr; }
  ZEV_RESULT ZEV_CALL SetOutputDataCallback(ZEVOutputDataCallback*) override { return ZEV_NOT_IMPLEMENTED; }

  ZEV_RESULT ZEV_CALL SubmitInput(ZEVData* data) override {
    if (data != nullptr && pGate != nullptr) {
      pGate->entered.CountDown();
      pGate->open.Wait();
    }
    held = data;
    return ZEV_OK;
  }
  ZEV_RESULT ZEV_CALL QueryOutput(ZEVData** data) override {
    *data = held.Detach();
    return ZEV_OK;
  }

  ZEVDataPtr held;
  Gate* pGate = nullptr;
};

// Tells when a surface lets go of its memory.
class ReleaseWatch : public ZEVSurfaceObserver {
 public:
  void ZEV_CALL OnSurfaceReleased(ZEVSurface*) override { released.SetEvent(); }

  ZEVEvent released{false, true};
};

class EchoDescriptor : public ZEVMFTDescriptor {
 public:
  explicit EchoDescriptor(bool compressed)
      : ZEVMFTDescriptor({L"Echo", nullptr, GUID_NULL, GUID_NULL}), m_compressed(compressed) {}
  bool IsInputCompressed() const override { return m_compressed; }
  bool IsOutputCompressed() const override { return m_compressed; }

 private:
  bool m_compressed;
};

// An engine can outlive its case, on Media Foundation's work queue.
const EchoDescriptor kPictures(false);
const EchoDescriptor kBytes(true);

class EchoEngine : public ZEVEngine {
 public:
  explicit EchoEngine(const EchoDescriptor& descriptor) : ZEVEngine(&descriptor, 1) {}

  const ZEVInterfacePtr_T<Echo> echo = ZEVMakeObject<Echo>();
  IUnknown* deviceWithoutTheCodec = nullptr;

 private:
  int32_t GetMaxOutputSamples() noexcept override { return 1; }
  ZEVComponentPtr CreateComponent(ZEVContext*) override { return echo; }
  ZEV_RESULT OnInitComponent(const MFTVideoFormat&, const MFTVideoFormat&) override {
    const bool refuse = deviceWithoutTheCodec != nullptr && m_pContext->GetDX11(ZEV_DX11_0) == deviceWithoutTheCodec;
    return refuse ? ZEV_CODEC_NOT_SUPPORTED : ZEV_OK;
  }
};

class Engine : public TransformTest {
 protected:
  ZEV_RESULT Init(Api api, const GUID& subtype = MFVideoFormat_NV12) {
    pipeline = Pipeline(api);
    return InitAgain(subtype);
  }

  ZEV_RESULT InitAgain(const GUID& subtype = MFVideoFormat_NV12) {
    const MFTVideoFormat format({0, 0, kSmallFrame.width, kSmallFrame.height}, subtype, {25, 1},
                                MFVideoInterlace_MixedInterlaceOrProgressive);
    const ZEVCOMInterfacePtr_T<ID3D11Device> device11(pipeline.Device());
    const ZEVCOMInterfacePtr_T<IDirect3DDevice9> device9(pipeline.Device());
    return device11 != nullptr ? engine->Init(device11.Get(), format, format)
                               : engine->InitDX9(device9.Get(), format, format);
  }

  ComPtr<IMFSample> PassThrough(const ComPtr<IMFSample>& input, bool copy = false) {
    ComPtr<IMFSample> output;
    EXPECT_EQ(engine->SubmitInput(input.Get(), copy), ZEV_OK);
    EXPECT_EQ(engine->QueryOutput(&output), ZEV_OK);
    return output;
  }

  static ComPtr<IMFSample> HostPicture(int bitsPerPixel = 12) {
    return MakeSample(std::vector(kSmallFrame.width * kSmallFrame.height * bitsPerPixel / 8, kShade), 0);
  }

  ComPtr<EchoEngine> engine = MakeComObject<EchoEngine>(kPictures);
};

TEST_F(Engine, UploadsPicturesFromHostMemory) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    for (const auto& [subtype, bits] : {std::pair(MFVideoFormat_NV12, 12), std::pair(MFVideoFormat_YUY2, 16)}) {
      ASSERT_EQ(Init(api, subtype), ZEV_OK);
      const ComPtr<IMFSample> output = PassThrough(HostPicture(bits));
      ASSERT_NE(output, nullptr);
      EXPECT_EQ(DeviceOf(output.Get()), pipeline.Device());
      EXPECT_EQ(NumberInPixels(output.Get()), kNumber);
      EXPECT_EQ(engine->SubmitInput(HostPicture(bits - 1).Get(), false), ZEV_FAIL) << "too short for a picture";
    }
  }
}

TEST_F(Engine, WrapsSurfacesInPlaceAndHoldsTheirSamples) {
  for (const Api api : {Api::D3D11, Api::D3D9Ex}) {
    ASSERT_EQ(Init(api), ZEV_OK);
    const ComPtr<IMFSample> input = PassThrough(HostPicture());
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(engine->Flush(), ZEV_OK);

    ASSERT_EQ(engine->SubmitInput(input.Get(), false), ZEV_OK);
    EXPECT_EQ(engine->GetSamplesInProcessing(), 1);
    engine->echo->held = nullptr;
    EXPECT_EQ(engine->GetSamplesInProcessing(), 0);
    EXPECT_EQ(SurfaceOf(PassThrough(input).Get()), SurfaceOf(input.Get()));
  }
}

TEST_F(Engine, CopiesASurfaceOfAnotherDevice) {
  ASSERT_EQ(Init(Api::D3D9Ex, MFVideoFormat_YUY2), ZEV_OK);
  const ComPtr<IMFSample> foreign = PassThrough(HostPicture(16));
  ASSERT_EQ(Init(Api::D3D9Ex, MFVideoFormat_YUY2), ZEV_OK);
  const ComPtr<IMFSample> output = PassThrough(foreign, /*copy=*/true);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(DeviceOf(output.Get()), pipeline.Device());
  EXPECT_EQ(NumberInPixels(output.Get()), kNumber);
}

// Media Foundation's work queue serves the whole process, so a sample that comes back there must not wait until the
// next frame has been decoded.
TEST_F(Engine, TakesASampleBackWhileTheNextInputIsInTheComponent) {
  ASSERT_EQ(Init(Api::D3D11), ZEV_OK);
  ASSERT_EQ(engine->SubmitInput(HostPicture().Get(), false), ZEV_OK);
  ReleaseWatch watch;
  ZEVSurfacePtr(engine->echo->held)->AddObserver(&watch);
  ComPtr<IMFSample> output;
  ASSERT_EQ(engine->QueryOutput(&output), ZEV_OK);

  Gate gate;
  engine->echo->pGate = &gate;
  std::thread submitting([&] { EXPECT_EQ(engine->SubmitInput(HostPicture().Get(), false), ZEV_OK); });
  gate.entered.Wait();
  output = nullptr;
  // Only a sample that waits for the engine's lock takes longer than this.
  constexpr uint32_t kGiveUpMs = 20'000;
  EXPECT_TRUE(watch.released.Lock(kGiveUpMs)) << "the sample came back only after the input";
  gate.open.CountDown();
  submitting.join();
  engine->echo->pGate = nullptr;
  watch.released.Lock();
}

TEST_F(Engine, TellsTheComponentHowTheFieldsLie) {
  const struct {
    UINT32 interlaced, single, bottom;
    ZEV_FRAME_TYPE type;
  } cases[] = {{0, 1, 1, ZEV_FRAME_PROGRESSIVE},
               {1, 0, 0, ZEV_FRAME_INTERLEAVED_TOP_FIRST},
               {1, 0, 1, ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST},
               {1, 1, 0, ZEV_FRAME_FIELD_TOP},
               {1, 1, 1, ZEV_FRAME_FIELD_BOTTOM}};
  ASSERT_EQ(Init(Api::D3D11), ZEV_OK);
  for (const auto& [interlaced, single, bottom, type] : cases) {
    const ComPtr<IMFSample> input = HostPicture();
    input->SetUINT32(MFSampleExtension_Interlaced, interlaced);
    input->SetUINT32(MFSampleExtension_SingleField, single);
    input->SetUINT32(MFSampleExtension_BottomFieldFirst, bottom);
    ASSERT_EQ(engine->SubmitInput(input.Get(), false), ZEV_OK);
    EXPECT_EQ(ZEVSurfacePtr(engine->echo->held)->GetFrameType(), type);
  }
}

TEST_F(Engine, HandsCompressedOutputOutAsACopy) {
  engine = MakeComObject<EchoEngine>(kBytes);
  ASSERT_EQ(Init(Api::D3D11), ZEV_OK);
  const std::vector<uint8_t> bytes = {1, 2, 3};
  const ComPtr<IMFSample> output = PassThrough(MakeSample(bytes, 0));
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(output->GetBufferByIndex(0, &buffer), S_OK);
  const MediaBufferLock locked(buffer.Get());
  EXPECT_EQ(std::vector(locked.Data(), locked.Data() + locked.Length()), bytes);
}

TEST_F(Engine, TriesTheDefaultAdapterForACodecThatThePipelinesLacks) {
  pipeline = Pipeline(Api::D3D11);
  engine->deviceWithoutTheCodec = pipeline.Device();
  ASSERT_EQ(InitAgain(), ZEV_OK);
  EXPECT_NE(DeviceOf(PassThrough(HostPicture()).Get()), pipeline.Device());
  EXPECT_EQ(InitAgain(MFVideoFormat_MJPG), ZEV_FAIL) << "compressed on both sides";
}

}  // namespace
}  // namespace zev::test
