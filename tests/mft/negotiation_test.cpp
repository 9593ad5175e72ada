// What a client learns and settles before the first frame: interfaces, attributes and media types.
#include "mft/descriptor.h"
#include "mft/transform_test.h"
#include "settings.h"

namespace zev::test {
namespace {

ZEVSize FrameSizeOf(IMFMediaType* type) {
  UINT32 width = 0;
  UINT32 height = 0;
  MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width, &height);
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

ZEVSize ApertureOf(IMFMediaType* type, const GUID& key) {
  MFVideoArea area = {};
  type->GetBlob(key, reinterpret_cast<UINT8*>(&area), sizeof(area), nullptr);
  return {area.Area.cx, area.Area.cy};
}

class Negotiation : public TransformTest {
 protected:
  void SetUp() override { ASSERT_EQ(client.Create(), S_OK); }

  ComPtr<IMFMediaType> Offer(DWORD index) {
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(client->GetOutputAvailableType(0, index, &type), S_OK);
    return type;
  }

  HRESULT SetInput(const ComPtr<IMFMediaType>& type, DWORD flags = 0) {
    return client->SetInputType(0, type.Get(), flags);
  }
};

TEST_F(Negotiation, ANewTransformIsLockedAndDescribesItself) {
  ComPtr<IMFTransform> transform;
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(CoCreateInstance(kTransformClassId, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform)), S_OK);
  ASSERT_EQ(transform->GetAttributes(&attributes), S_OK);
  for (const GUID& key : {MF_TRANSFORM_ASYNC, MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE, MF_SA_D3D_AWARE, MF_SA_D3D11_AWARE}) {
    EXPECT_EQ(UInt32Of(attributes.Get(), key), 1u);
  }
  EXPECT_EQ(UInt32Of(attributes.Get(), MFT_CODEC_MERIT_Attribute), 8u);
  EXPECT_EQ(MFGetAttributeUINT64(attributes.Get(), ZEV_MFT_VERSION_Attribute, 0), 0x0010002800000000u);
  wchar_t vendor[16] = {};
  attributes->GetString(MFT_ENUM_HARDWARE_VENDOR_ID_Attribute, vendor, std::size(vendor), nullptr);
  EXPECT_EQ(std::wstring(vendor, 4), L"VEN_");
  EXPECT_EQ(std::wcstoul(vendor + 4, nullptr, 16), kSupportedVendorId);

  DWORD number = 0;
  ComPtr<IMFMediaType> type;
  ComPtr<IMFSample> frame;
  EXPECT_EQ(transform->GetStreamCount(&number, &number), S_OK);
  for (const HRESULT hr :
       {transform->GetStreamLimits(&number, &number, &number, &number), transform->GetInputAvailableType(0, 0, &type),
        transform->SetInputType(0, nullptr, 0), transform->SetOutputType(0, nullptr, 0),
        transform->GetOutputCurrentType(0, &type), transform->GetInputStatus(0, &number),
        transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), transform->ProcessEvent(0, nullptr),
        transform->ProcessInput(0, nullptr, 0), CollectOutput(transform.Get(), frame)}) {
    EXPECT_EQ(hr, MF_E_TRANSFORM_ASYNC_LOCKED);
  }
}

TEST_F(Negotiation, EveryInterfaceLeadsToTheSameObject) {
  for (const IID& iid : {__uuidof(IMFMediaEventGenerator), __uuidof(IMFShutdown), IID_IMFRealTimeClientEx,
                         IID_IOPMVideoOutput, IID_IMFQualityAdvise}) {
    ComPtr<IUnknown> part;
    ASSERT_EQ(client->QueryInterface(iid, &part), S_OK);
    EXPECT_EQ(ZEVCOMInterfacePtr_T<IUnknown>(part).Get(), client.Transform());
  }
  void* other = this;
  EXPECT_EQ(client->QueryInterface(__uuidof(IMFSample), &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(Negotiation, QualityAdviceIsNotedButNeverFollowed) {
  ComPtr<IMFQualityAdvise> advice;
  ASSERT_EQ(client->QueryInterface(IID_IMFQualityAdvise, &advice), S_OK);
  MF_QUALITY_DROP_MODE mode = MF_DROP_MODE_NONE;
  MF_QUALITY_LEVEL level = MF_QUALITY_NORMAL;
  EXPECT_EQ(advice->SetDropMode(MF_DROP_MODE_5), MF_E_NO_MORE_DROP_MODES);
  EXPECT_EQ(advice->SetDropMode(MF_NUM_DROP_MODES), MF_E_NO_MORE_DROP_MODES);
  EXPECT_EQ(advice->SetQualityLevel(MF_QUALITY_NORMAL_MINUS_2), MF_E_NO_MORE_QUALITY_LEVELS);
  EXPECT_EQ(advice->GetDropMode(&mode), S_OK);
  EXPECT_EQ(advice->GetQualityLevel(&level), S_OK);
  EXPECT_EQ(mode, MF_DROP_MODE_5);
  EXPECT_EQ(level, MF_QUALITY_NORMAL_MINUS_2);
  EXPECT_EQ(advice->DropTime(1), MF_E_DROPTIME_NOT_SUPPORTED);
}

TEST_F(Negotiation, TakesOnlyMjpegWithASizeAndARate) {
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(client->GetInputAvailableType(0, 0, &type), S_OK);
  EXPECT_EQ(UInt32Of(type.Get(), MF_MT_COMPRESSED), 1u);
  EXPECT_EQ(SetInput(type), MF_E_INVALIDMEDIATYPE);
  MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 4096, 4096);
  EXPECT_EQ(SetInput(type), MF_E_INVALIDMEDIATYPE);
  MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30, 1);
  EXPECT_EQ(SetInput(type, MFT_SET_TYPE_TEST_ONLY), S_OK);
  EXPECT_EQ(SetInput(type, 2), E_INVALIDARG);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  EXPECT_EQ(SetInput(type), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(SetInput(MjpegType({4097, 16})), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(SetInput(MjpegType({16, 4097})), MF_E_INVALIDMEDIATYPE);

  EXPECT_EQ(client->GetInputCurrentType(0, &type), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(client->GetOutputAvailableType(0, 0, &type), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(client->GetInputAvailableType(0, 1, nullptr), MF_E_NO_MORE_TYPES);
}

TEST_F(Negotiation, OffersYuy2ThenNv12WithAlignedFrames) {
  ASSERT_EQ(SetInput(MjpegType({1920, 1080})), S_OK);
  const struct {
    GUID subtype;
    UINT32 stride;
  } offers[] = {{MFVideoFormat_YUY2, 3840}, {MFVideoFormat_NV12, 1920}};
  for (DWORD index = 0; index < std::size(offers); ++index) {
    const ComPtr<IMFMediaType> type = Offer(index);
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(subtype, offers[index].subtype);
    EXPECT_EQ(FrameSizeOf(type.Get()), (ZEVSize{1920, 1088}));
    EXPECT_EQ(ApertureOf(type.Get(), MF_MT_MINIMUM_DISPLAY_APERTURE), (ZEVSize{1920, 1080}));
    EXPECT_EQ(ApertureOf(type.Get(), MF_MT_GEOMETRIC_APERTURE), (ZEVSize{1920, 1080}));
    EXPECT_EQ(UInt32Of(type.Get(), MF_MT_DEFAULT_STRIDE), offers[index].stride);
    EXPECT_EQ(UInt32Of(type.Get(), MF_MT_SAMPLE_SIZE), offers[index].stride * 1080);
    EXPECT_EQ(UInt32Of(type.Get(), MF_MT_AVG_BITRATE), offers[index].stride * 1080 * 25);
    EXPECT_EQ(UInt32Of(type.Get(), MF_MT_INTERLACE_MODE), UINT32{MFVideoInterlace_MixedInterlaceOrProgressive});
    EXPECT_EQ(UInt32Of(type.Get(), MF_MT_COMPRESSED), 0u);
  }
  ComPtr<IMFMediaType> type;
  EXPECT_EQ(client->GetOutputAvailableType(0, 2, &type), MF_E_NO_MORE_TYPES);
}

TEST_F(Negotiation, AnOutputTypeMustSayAllThatAnOfferSays) {
  ASSERT_EQ(SetInput(MjpegType({1920, 1080})), S_OK);
  ComPtr<IMFMediaType> type = Offer(1);
  type->DeleteItem(MF_MT_FIXED_SIZE_SAMPLES);
  EXPECT_EQ(client->SetOutputType(0, type.Get(), 0), MF_E_INVALIDTYPE);
  type = Offer(1);
  type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_0_255);
  ASSERT_EQ(client->SetOutputType(0, type.Get(), 0), S_OK);

  ASSERT_EQ(client->GetOutputCurrentType(0, &type), S_OK);
  EXPECT_EQ(FrameSizeOf(type.Get()), (ZEVSize{1920, 1088}));
  MFT_OUTPUT_STREAM_INFO info = {1, 1, 1};
  ASSERT_EQ(client->GetOutputStreamInfo(0, &info), S_OK);
  EXPECT_THAT((std::vector{info.dwFlags, info.cbSize, info.cbAlignment}), ElementsAre(0x107, 0, 16));
  MFT_INPUT_STREAM_INFO inputInfo = {1, 1, 1, 1, 1};
  EXPECT_EQ(client->GetInputStreamInfo(1, &inputInfo), MF_E_INVALIDSTREAMNUMBER);
  ASSERT_EQ(client->GetInputStreamInfo(0, &inputInfo), S_OK);
  EXPECT_EQ(inputInfo.hnsMaxLatency, 0);
  EXPECT_THAT((std::vector{inputInfo.dwFlags, inputInfo.cbSize, inputInfo.cbMaxLookahead, inputInfo.cbAlignment}),
              ElementsAre(0, 0, 0, 0));

  ASSERT_EQ(SetInput(nullptr, MFT_SET_TYPE_TEST_ONLY), S_OK);
  EXPECT_EQ(client.Start(), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST_F(Negotiation, AnOutputTypeOnlyTriedChangesNothing) {
  ASSERT_EQ(SetInput(MjpegType({1920, 1080})), S_OK);
  ComPtr<IMFMediaType> type;
  EXPECT_EQ(client->SetOutputType(0, Offer(1).Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  EXPECT_EQ(client->GetOutputCurrentType(0, &type), MF_E_TRANSFORM_TYPE_NOT_SET);

  ASSERT_EQ(client->SetOutputType(0, Offer(1).Get(), 0), S_OK);
  EXPECT_EQ(client->SetOutputType(0, Offer(0).Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  ASSERT_EQ(client->GetOutputCurrentType(0, &type), S_OK);
  GUID subtype = GUID_NULL;
  type->GetGUID(MF_MT_SUBTYPE, &subtype);
  EXPECT_EQ(subtype, MFVideoFormat_NV12);
}

TEST_F(Negotiation, OffersFollowTheOutputTypeUntilTheInputSizeChanges) {
  ASSERT_EQ(client.SetTypes({1920, 1080}), S_OK);
  EXPECT_EQ(UInt32Of(Offer(1).Get(), MF_MT_SAMPLE_SIZE), 1920u * 1088);
  ASSERT_EQ(SetInput(MjpegType({640, 480})), S_OK);
  EXPECT_EQ(UInt32Of(Offer(1).Get(), MF_MT_DEFAULT_STRIDE), 640u);
  EXPECT_EQ(UInt32Of(Offer(1).Get(), MF_MT_SAMPLE_SIZE), 640u * 480);
}

TEST_F(Negotiation, AnApertureCountsOnlyInsideItsFrame) {
  const struct {
    ZEVSize aperture;
    ZEVSize visible;
  } cases[] = {{{640, 470}, {640, 470}}, {{640, INT32_MAX}, {640, 480}}, {{-1, 470}, {640, 480}}};
  for (const auto& [aperture, visible] : cases) {
    const ComPtr<IMFMediaType> type = MjpegType({640, 480});
    const MFVideoArea area = {.Area = {aperture.width, aperture.height}};
    type->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8*>(&area), sizeof(area));
    ASSERT_EQ(SetInput(type), S_OK);
    EXPECT_EQ(ApertureOf(Offer(0).Get(), MF_MT_GEOMETRIC_APERTURE), visible);
  }
}

}  // namespace
}  // namespace zev::test
