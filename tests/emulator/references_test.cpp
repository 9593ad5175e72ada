// A reference that a picture names by surface index must find that surface still holding the picture that it means,
// through either API.
#include "emulator_test.h"

#include <dxva.h>
#include <dxva2api.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "support/bit_writer.h"
#include "support/files.h"

namespace zev::emulator {
namespace {

using test::Bytes;

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 32;
// The pictures of the tests use the indices 0 to 3, so each has a target. A case with a higher
// index would run past the arrays of both rigs.
constexpr UINT kTargets = 4;

// Copies the bytes of the object as they lie in memory, padding included, so T must be a plain
// structure without pointers to data of its own. Here it turns the picture parameters into the
// content of a buffer.
template <typename T>
Bytes BytesOf(const T& value) {
  Bytes bytes(sizeof(value));
  std::memcpy(bytes.data(), &value, sizeof(value));
  return bytes;
}

// Decodes into one of a few targets, each of which has the index of its place.
class Rig {
 public:
  virtual ~Rig() = default;
  // Returns what the submission of the buffers gave; the calls around it are expected to succeed
  // and are checked inside. `target` picks only the surface that is written. The index that the
  // picture claims for itself is inside the buffers, so a test can make the two disagree.
  virtual HRESULT Decode(UINT target, const std::vector<SubmittedBuffer>& buffers) = 0;
};

D3D11_VIDEO_DECODER_CONFIG PlainConfig(UINT bitstreamRaw) {
  return {.guidConfigBitstreamEncryption = kNoEncryption,
          .guidConfigMBcontrolEncryption = kNoEncryption,
          .guidConfigResidDiffEncryption = kNoEncryption,
          .ConfigBitstreamRaw = bitstreamRaw};
}

class Direct3D11Rig final : public Rig {
 public:
  Direct3D11Rig(const GUID& profile, UINT bitstreamRaw) : m_pDevice(test::MakeD3D11Device()) {
    ComPtr<ID3D11DeviceContext> pContext;
    m_pDevice->GetImmediateContext(&pContext);
    EXPECT_EQ(S_OK, pContext.As(&m_pVideo));
    ComPtr<ID3D11VideoDevice> pVideoDevice;
    EXPECT_EQ(S_OK, m_pDevice.As(&pVideoDevice));
    const D3D11_VIDEO_DECODER_DESC description = {profile, kWidth, kHeight, DXGI_FORMAT_NV12};
    const D3D11_VIDEO_DECODER_CONFIG config = PlainConfig(bitstreamRaw);
    EXPECT_EQ(S_OK, pVideoDevice->CreateVideoDecoder(&description, &config, &m_pDecoder));
    const D3D11_TEXTURE2D_DESC texture = {.Width = kWidth,
                                          .Height = kHeight,
                                          .MipLevels = 1,
                                          .ArraySize = 1,
                                          .Format = DXGI_FORMAT_NV12,
                                          .SampleDesc = {.Count = 1},
                                          .BindFlags = D3D11_BIND_DECODER};
    // The rest of the view's description is zero, so each view shows slice 0 of a texture of its
    // own. The slice therefore says nothing about the index of a target, and the index comes from
    // the picture that is decoded into it.
    const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC view = {profile, D3D11_VDOV_DIMENSION_TEXTURE2D};
    for (UINT i = 0; i < kTargets; ++i) {
      ComPtr<ID3D11Texture2D> pTexture;
      EXPECT_EQ(S_OK, m_pDevice->CreateTexture2D(&texture, nullptr, &pTexture));
      EXPECT_EQ(S_OK, pVideoDevice->CreateVideoDecoderOutputView(pTexture.Get(), &view, &m_views[i]));
    }
  }

  HRESULT Decode(UINT target, const std::vector<SubmittedBuffer>& buffers) override {
    std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC> descriptors;
    for (const SubmittedBuffer& buffer : buffers) {
      // One set of type numbers serves both APIs: it is cast here, and Dxva2Rig passes it on as it
      // is.
      const auto type = static_cast<D3D11_VIDEO_DECODER_BUFFER_TYPE>(buffer.type);
      UINT room = 0;
      void* pData = nullptr;
      EXPECT_EQ(S_OK, m_pVideo->GetDecoderBuffer(m_pDecoder.Get(), type, &room, &pData));
      std::memcpy(pData, buffer.bytes.data(), buffer.bytes.size());
      // A buffer is handed back before it is submitted, since the decoder may read it only when
      // the client no longer has it mapped. The descriptor then tells how many of its bytes count.
      EXPECT_EQ(S_OK, m_pVideo->ReleaseDecoderBuffer(m_pDecoder.Get(), type));
      descriptors.push_back({.BufferType = type, .DataSize = static_cast<UINT>(buffer.bytes.size())});
    }
    EXPECT_EQ(S_OK, m_pVideo->DecoderBeginFrame(m_pDecoder.Get(), m_views[target].Get(), 0, nullptr));
    const HRESULT result =
        m_pVideo->SubmitDecoderBuffers(m_pDecoder.Get(), static_cast<UINT>(descriptors.size()), descriptors.data());
    // The frame is ended even when the submission was refused, so that the next Decode can begin
    // one. The refusal itself is kept in `result` and returned.
    EXPECT_EQ(S_OK, m_pVideo->DecoderEndFrame(m_pDecoder.Get()));
    return result;
  }

 private:
  ComPtr<ID3D11Device> m_pDevice;
  ComPtr<ID3D11VideoContext> m_pVideo;
  ComPtr<ID3D11VideoDecoder> m_pDecoder;
  ComPtr<ID3D11VideoDecoderOutputView> m_views[kTargets];
};

class Dxva2Rig final : public Rig {
 public:
  Dxva2Rig(const GUID& profile, UINT bitstreamRaw) : m_pDevice(test::MakeD3D9ExDevice()) {
    ComPtr<IDirectXVideoDecoderService> pService;
    EXPECT_EQ(S_OK, DXVA2CreateVideoService(m_pDevice.Get(), IID_PPV_ARGS(&pService)));
    IDirect3DSurface9* targets[kTargets] = {};
    // The count is of surfaces beyond the first, so kTargets - 1 gives the four that the array has
    // room for.
    EXPECT_EQ(S_OK, pService->CreateSurface(kWidth, kHeight, kTargets - 1, kD3D9Nv12, D3DPOOL_DEFAULT, 0,
                                            DXVA2_VideoDecoderRenderTarget, targets, nullptr));
    // Each surface arrives with one reference, which the pointer here takes over without adding
    // another; a plain assignment would add one that nobody releases. The raw array stays valid
    // for CreateVideoDecoder below because m_targets now owns the surfaces.
    for (UINT i = 0; i < kTargets; ++i) *m_targets[i].GetAddressOf() = targets[i];  // Attach would add a reference
    const DXVA2_VideoDesc description = {.SampleWidth = kWidth, .SampleHeight = kHeight, .Format = kD3D9Nv12};
    // Both APIs lay this record out alike, which the cast below depends on: three GUIDs of 16
    // bytes, twelve UINTs and two 16-bit fields, so 48 + 48 + 4 = 100 bytes.
    D3D11_VIDEO_DECODER_CONFIG config = PlainConfig(bitstreamRaw);  // the 100 bytes of DXVA2's record
    EXPECT_EQ(S_OK,
              pService->CreateVideoDecoder(profile, &description, reinterpret_cast<DXVA2_ConfigPictureDecode*>(&config),
                                           targets, kTargets, &m_pDecoder));
  }

  // Follows the same steps as the Direct3D 11 rig. The index of a surface is its place in the list
  // that the decoder was created with, so m_targets must keep that order.
  HRESULT Decode(UINT target, const std::vector<SubmittedBuffer>& buffers) override {
    std::vector<DXVA2_DecodeBufferDesc> descriptors;
    for (const SubmittedBuffer& buffer : buffers) {
      void* pData = nullptr;
      UINT room = 0;
      EXPECT_EQ(S_OK, m_pDecoder->GetBuffer(buffer.type, &pData, &room));
      std::memcpy(pData, buffer.bytes.data(), buffer.bytes.size());
      EXPECT_EQ(S_OK, m_pDecoder->ReleaseBuffer(buffer.type));
      descriptors.push_back({.CompressedBufferType = buffer.type, .DataSize = static_cast<UINT>(buffer.bytes.size())});
    }
    EXPECT_EQ(S_OK, m_pDecoder->BeginFrame(m_targets[target].Get(), nullptr));
    const DXVA2_DecodeExecuteParams execute = {static_cast<UINT>(descriptors.size()), descriptors.data(), nullptr};
    const HRESULT result = m_pDecoder->Execute(&execute);
    EXPECT_EQ(S_OK, m_pDecoder->EndFrame(nullptr));
    return result;
  }

 private:
  ComPtr<IDirect3DDevice9Ex> m_pDevice;
  ComPtr<IDirect3DSurface9> m_targets[kTargets];
  ComPtr<IDirectXVideoDecoder> m_pDecoder;
};

enum class Api { Direct3D11, Dxva2 };
// GoogleTest finds this by the type of its argument and builds the names of the tests from it, so
// it may print only letters, digits and underscores, and a different name for each API.
void PrintTo(Api api, std::ostream* pStream) { *pStream << (api == Api::Dxva2 ? "Dxva2" : "Direct3D11"); }

// Each call makes a new device and decoder, so a case starts with no picture decoded and no anchor
// left by the case before.
std::unique_ptr<Rig> MakeRig(Api api, const GUID& profile, UINT bitstreamRaw) {
  if (api == Api::Dxva2) return std::make_unique<Dxva2Rig>(profile, bitstreamRaw);
  return std::make_unique<Direct3D11Rig>(profile, bitstreamRaw);
}

// Every picture but the last decodes into the target of its index; the last one is refused with the complaint, or
// with none decodes too.
template <typename Picture>
void ExpectTheLastRefused(Rig& rig, const std::vector<Picture>& pictures,
                          std::vector<SubmittedBuffer> (*buffersOf)(const Picture&), const char* complaint) {
  // Needs at least one picture, since back() is taken below. The target is the picture's own
  // index, so these cases never fail for naming another target. Reports are not taken inside this
  // loop: one left by an earlier picture would show up in the check of the last, which wants
  // exactly one or none.
  for (size_t i = 0; i + 1 < pictures.size(); ++i)
    ASSERT_EQ(S_OK, rig.Decode(pictures[i].index, buffersOf(pictures[i])));
  const Picture& last = pictures.back();
  EXPECT_EQ(complaint == nullptr ? S_OK : E_INVALIDARG, rig.Decode(last.index, buffersOf(last)));
  if (complaint == nullptr) {
    EXPECT_THAT(TakeMisuse(), ::testing::IsEmpty());
  } else {
    EXPECT_THAT(TakeMisuse(), Says(complaint));
  }
}

// Adds only the parameter to the fixture, since EmulatorTest already is a test class. Each TEST_P
// below runs once for each API.
class References : public EmulatorTest, public ::testing::WithParamInterface<Api> {};
INSTANTIATE_TEST_SUITE_P(Apis, References, ::testing::Values(Api::Direct3D11, Api::Dxva2),
                         ::testing::PrintToStringParamName());

// An H.264 frame or field, and the frames that it names: {index, frame_num, top and bottom order count, fields used}.
struct H264Reference {
  // Goes into the picture entry whole, so its top bit can be set as well: 0x80 is surface 0 marked
  // as a long-term reference, for which frameNum is not compared.
  uint8_t index;
  uint16_t frameNum;
  INT orderCounts[2];
  uint32_t usedFields = 3;  // bit 0 top, bit 1 bottom
};

struct H264Picture {
  uint8_t index;
  uint16_t frameNum;
  INT orderCounts[2];
  std::optional<uint8_t> field;  // 0 top, 1 bottom
  std::vector<H264Reference> references;
  bool unmarksAll = false;  // its slice carries memory_management_control_operation 5
};

// A P slice whose header is read with the parameters of H264Buffers, up to its memory operation 5.
Bytes SliceThatUnmarksAll(const H264Picture& picture) {
  test::BitWriter header;
  // All parameters that H264Buffers does not set are zero, which fixes the layout of this header:
  // frame_num takes the minimum of 4 bits, so it must stay below 16, and the flag for a field is
  // always present. The bit for a bottom field follows only when that flag is set.
  header.UE(0).UE(5).UE(0).Bits(4, picture.frameNum).Flag(picture.field.has_value());
  if (picture.field) header.Flag(*picture.field == 1);
  // In order: 4 bits of order count, no override of the reference counts, no reordering of the
  // list, then the flag that announces memory operations, operation 5, the 0 that ends the
  // operations, and the QP delta. A parameter that switched on another header field would shift
  // all that follows it, and operation 5 would be missed.
  header.Bits(4, 0).Code("0 0").Flag(true).UE(5).UE(0).SE(0);
  return test::Join({{0, 0, 1, 0x41}, header.TrailingBits().Escaped()});
}

std::vector<SubmittedBuffer> H264Buffers(const H264Picture& picture) {
  DXVA_PicParams_H264 parameters = {};
  parameters.CurrPic.Index7Bits = picture.index;
  parameters.CurrPic.AssociatedFlag = picture.field.value_or(0);
  parameters.field_pic_flag = picture.field.has_value();
  parameters.frame_num = picture.frameNum;
  parameters.CurrFieldOrderCnt[0] = picture.orderCounts[0];
  parameters.CurrFieldOrderCnt[1] = picture.orderCounts[1];
  // 0xFF marks an entry of the list as unused. Left at zero, each entry would name surface 0 as a
  // reference.
  std::memset(parameters.RefFrameList, 0xFF, sizeof(parameters.RefFrameList));
  for (size_t i = 0; i < picture.references.size(); ++i) {
    const H264Reference& reference = picture.references[i];
    parameters.RefFrameList[i].bPicEntry = reference.index;
    parameters.FrameNumList[i] = reference.frameNum;
    parameters.FieldOrderCntList[i][0] = reference.orderCounts[0];
    parameters.FieldOrderCntList[i][1] = reference.orderCounts[1];
    // Two bits for each entry, the top field in the lower one. Entry 0 with both fields gives 3;
    // entry 1 with its bottom field alone gives 2 << 2 = 8.
    parameters.UsedForReferenceFlags |= reference.usedFields << (2 * i);
  }
  // Without operation 5 the slice is only a start code and one NAL byte, whatever the picture is,
  // so frame_num, order counts and references come from the parameters alone.
  const Bytes slice = picture.unmarksAll ? SliceThatUnmarksAll(picture) : Bytes{0, 0, 1, 0x65};
  return {{0, BytesOf(parameters)}, {4, Bytes(224)}, {5, Bytes(10)}, {6, slice}};
}

TEST_P(References, H264PicturesFindTheFramesThatTheyNameOrAreRefused) {
  struct Case {
    const char* what;
    std::vector<H264Picture> pictures;  // all but the last decode
    const char* complaint;              // about the last one; null when it decodes too
  };
  const H264Picture idr = {0, 0, {0, 0}};
  const H264Reference toIdr = {0, 0, {0, 0}};
  // In the rows about operation 5, surface 1 is decoded as frame_num 3 with counts 9 and 8. Later
  // it counts as frame_num 0 with 9 - 8 = 1 and 8 - 8 = 0, so {1, 0, {1, 0}} finds it and its old
  // names do not. In the field pair the top field alone becomes 9 - 9 = 0, and the second field
  // then adds its bottom count of 1.
  const Case cases[] = {
      {"a frame that is there", {idr, {1, 1, {4, 4}, {}, {toIdr}}}, nullptr},
      {"a surface that was decoded into since",
       {idr, {1, 1, {4, 4}}, {0, 2, {8, 8}}, {2, 3, {12, 12}, {}, {toIdr}}},
       "no longer holds"},
      {"another frame_num", {idr, {1, 1, {4, 4}, {}, {{0, 5, {0, 0}}}}}, "no longer holds"},
      {"a long-term frame by its order counts alone", {idr, {1, 1, {4, 4}, {}, {{0x80, 5, {0, 0}}}}}, nullptr},
      {"a surface that nothing was decoded into", {idr, {1, 1, {4, 4}, {}, {{3, 0, {0, 0}}}}}, "no picture"},
      {"the first field of its own frame", {{0, 0, {0, 0}, 0}, {0, 0, {0, 1}, 1, {{0, 0, {0, 0}, 1}}}}, nullptr},
      {"its own parity in its own surface",
       {{0, 0, {0, 0}, 0}, {0, 0, {0, 1}, 1, {{0, 0, {0, 1}, 3}}}},
       "decoded into"},
      {"a frame in the surface that it decodes into", {idr, {0, 1, {4, 4}, {}, {toIdr}}}, "decoded into"},
      {"a field that the surface never held",
       {{0, 0, {0, 0}, 0}, {1, 1, {4, 4}, {}, {{0, 0, {0, 1}, 2}}}},
       "no longer holds"},
      // From its memory operation 5 on, a picture counts as frame_num 0, and its order counts as what they are above
      // the lower of a frame's two, or a field's own.
      {"a frame by what operation 5 made of it",
       {idr, {1, 3, {9, 8}, {}, {}, true}, {2, 1, {4, 4}, {}, {{1, 0, {1, 0}}}}},
       nullptr},
      {"a frame by its names before operation 5",
       {idr, {1, 3, {9, 8}, {}, {}, true}, {2, 1, {4, 4}, {}, {{1, 3, {9, 8}}}}},
       "no longer holds"},
      {"a frame of operation 5 with both counts 0",
       {idr, {1, 3, {9, 8}, {}, {}, true}, {2, 1, {4, 4}, {}, {{1, 0, {0, 0}}}}},
       "no longer holds"},
      {"a frame without operation 5 by the names that it would give",
       {idr, {1, 3, {9, 8}}, {2, 1, {4, 4}, {}, {{1, 0, {1, 0}}}}},
       "no longer holds"},
      {"a pair whose first field had operation 5",
       {idr, {1, 3, {9, 0}, 0, {}, true}, {1, 0, {0, 1}, 1, {{1, 0, {0, 0}, 1}}}, {2, 1, {4, 4}, {}, {{1, 0, {0, 1}}}}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rig is a temporary that lives until the call returns, which is as long as the reference
    // to it is used.
    ExpectTheLastRefused(*MakeRig(GetParam(), kProfileH264, 2), c.pictures, H264Buffers, c.complaint);
  }
}

TEST_P(References, APictureNamesItselfByTheIndexOfItsTarget) {
  if (GetParam() == Api::Direct3D11) GTEST_SKIP() << "a texture of one slice takes the index that its picture gives";
  const std::unique_ptr<Rig> rig = MakeRig(GetParam(), kProfileH264, 2);
  // Decodes into target 1 with parameters that claim index 2. No earlier picture is needed,
  // because DXVA2 fixes the index of a target when the decoder is created.
  EXPECT_EQ(E_INVALIDARG, rig->Decode(1, H264Buffers({2, 0, {0, 0}})));
  EXPECT_THAT(TakeMisuse(), Says("another target"));
}

// A picture of the VC-1 profile: its target and kind, and the indices of its two references.
struct Vc1Picture {
  enum Kind { kI, kP, kB, kBI, kAdvancedBI };  // the advanced profile sends a BI picture as a B picture

  uint16_t index;
  Kind kind;
  // 0xFFFF stands for no reference. An index of 0 would name surface 0, so a picture without
  // references has to leave these defaults in place.
  uint16_t forward = 0xFFFF;
  uint16_t backward = 0xFFFF;
};

std::vector<SubmittedBuffer> Vc1Buffers(const Vc1Picture& picture) {
  DXVA_PictureParameters parameters = {};
  parameters.wDecodedPictureIndex = picture.index;
  parameters.wForwardRefPictureIndex = picture.forward;
  parameters.wBackwardRefPictureIndex = picture.backward;
  parameters.bPicStructure = 3;
  parameters.bPicIntra = picture.kind == Vc1Picture::kI || picture.kind == Vc1Picture::kBI;
  parameters.bPicBackwardPrediction = picture.kind == Vc1Picture::kB || picture.kind == Vc1Picture::kAdvancedBI;
  // The main profile, which tells BI by the bit for I and P, but for an advanced-profile BI.
  parameters.bPicExtrapolation = picture.kind != Vc1Picture::kAdvancedBI;
  parameters.bPicDeblockConfined = picture.kind == Vc1Picture::kI || picture.kind == Vc1Picture::kP ? 0x04 : 0;
  return {{0, BytesOf(parameters)}, {5, Bytes(22)}, {6, Bytes(8)}};
}

TEST_P(References, Vc1PicturesPredictFromTheLastTwoAnchors) {
  using enum Vc1Picture::Kind;
  struct Case {
    const char* what;
    std::vector<Vc1Picture> pictures;
    const char* complaint;
  };
  const Case cases[] = {
      {"a P and a B between their anchors", {{0, kI}, {1, kP, 0}, {2, kB, 0, 1}}, nullptr},
      {"a B after the first anchor alone", {{0, kI}, {1, kB, 0, 0}}, nullptr},
      {"a BI, which is no anchor", {{0, kI}, {1, kP, 0}, {2, kBI}, {3, kB, 0, 1}}, nullptr},
      {"an advanced-profile BI, which is no anchor",
       {{0, kI}, {1, kP, 0}, {2, kAdvancedBI, 0, 1}, {3, kB, 0, 1}},
       nullptr},
      {"an older anchor whose surface was decoded into since",
       {{0, kI}, {1, kP, 0}, {0, kI}, {2, kB, 0, 1}},
       "no longer holds"},
      {"a B for an anchor", {{0, kI}, {1, kB, 0, 0}, {2, kP, 1}}, "no longer holds"},
      {"a surface that nothing was decoded into", {{0, kI}, {1, kP, 3}}, "no picture"},
      {"the surface that it decodes into", {{0, kI}, {1, kP, 0}, {0, kB, 0, 1}}, "decoded into"},
      {"an I that names a reference", {{0, kI}, {1, kI, 0}}, "intra picture that names a reference"},
      {"a BI that names a reference", {{0, kI}, {1, kP, 0}, {2, kBI, 0, 1}}, "intra picture that names a reference"},
      {"a P that names none", {{0, kI}, {1, kP}}, "names no forward reference"},
      {"a B that names none", {{0, kI}, {1, kP, 0}, {2, kB}}, "names no forward reference"},
      {"a B whose backward reference alone names none", {{0, kI}, {1, kP, 0}, {2, kB, 0}}, "no backward reference"},
      {"a P that names a backward reference", {{0, kI}, {1, kP, 0, 0}}, "P picture that names a backward reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheLastRefused(*MakeRig(GetParam(), kProfileVc1, 1), c.pictures, Vc1Buffers, c.complaint);
  }
}

// An MPEG-2 frame or field: its target, type and references, as for the VC-1 profile.
struct Mpeg2Picture {
  // The values go into bPicStructure as they are, one bit for each field, so a frame is kTop |
  // kBottom.
  enum Structure : uint8_t { kTop = 1, kBottom = 2, kFrame = 3 };

  uint16_t index;
  char type;  // I, P or B
  uint16_t forward = 0xFFFF;
  uint16_t backward = 0xFFFF;
  Structure structure = kFrame;
  // Must be set on the later field of a pair, since the structure alone does not tell which field
  // came first.
  bool secondField = false;
};

std::vector<SubmittedBuffer> Mpeg2Buffers(const Mpeg2Picture& picture) {
  DXVA_PictureParameters parameters = {};
  parameters.wDecodedPictureIndex = picture.index;
  parameters.wForwardRefPictureIndex = picture.forward;
  parameters.wBackwardRefPictureIndex = picture.backward;
  parameters.bPicStructure = picture.structure;
  parameters.bSecondField = picture.secondField;
  parameters.bPicIntra = picture.type == 'I';
  parameters.bPicBackwardPrediction = picture.type == 'B';
  return {{0, BytesOf(parameters)}, {4, Bytes(516)}, {5, Bytes(22)}, {6, Bytes(8)}};
}

// The anchors move once for each frame. The second field of a P frame names the anchor before its frame, never its own
// surface, where the driver finds the first field.
TEST_P(References, Mpeg2PicturesPredictFromTheLastTwoAnchorFrames) {
  using enum Mpeg2Picture::Structure;
  struct Case {
    const char* what;
    std::vector<Mpeg2Picture> pictures;
    const char* complaint;
  };
  const Case cases[] = {
      {"a P and a B between their anchors", {{0, 'I'}, {1, 'P', 0}, {2, 'B', 0, 1}, {2, 'P', 1}}, nullptr},
      {"a P for the older anchor", {{0, 'I'}, {1, 'P', 0}, {2, 'P', 0}}, "no longer holds"},
      {"an older anchor whose surface was decoded into since",
       {{0, 'I'}, {1, 'P', 0}, {0, 'I'}, {2, 'B', 0, 1}},
       "no longer holds"},
      {"a second P field for the anchor before its frame",
       {{0, 'I'}, {1, 'P', 0, 0xFFFF, kTop}, {1, 'P', 0, 0xFFFF, kBottom, true}, {2, 'B', 0, 1}},
       nullptr},
      {"a second P field for its own surface at a start",
       {{0, 'I', 0xFFFF, 0xFFFF, kTop}, {0, 'P', 0, 0xFFFF, kBottom, true}},
       "decoded into"},
      {"a second P field for its own surface in a P pair",
       {{0, 'I'}, {1, 'P', 0, 0xFFFF, kTop}, {1, 'P', 1, 0xFFFF, kBottom, true}},
       "decoded into"},
      {"a second P field for a stand-in, its first field decoded alone",
       {{1, 'I', 0xFFFF, 0xFFFF, kTop}, {0, 'I', 0xFFFF, 0xFFFF, kTop}, {0, 'P', 1, 0xFFFF, kBottom, true}},
       nullptr},
      {"an I that names a reference", {{0, 'I'}, {1, 'I', 0}}, "intra picture that names a reference"},
      {"a P that names none", {{0, 'I'}, {1, 'P'}}, "names no forward reference"},
      {"a B that names none", {{0, 'I'}, {1, 'P', 0}, {2, 'B'}}, "names no forward reference"},
      {"a B whose backward reference alone names none", {{0, 'I'}, {1, 'P', 0}, {2, 'B', 0}}, "no backward reference"},
      {"a P that names a backward reference", {{0, 'I'}, {1, 'P', 0, 0}}, "P picture that names a backward reference"},
      // The driver sees no flush: a closed group that starts the stream again has no anchor before its I picture.
      {"a B for the newer I picture alone, as after a flush",
       {{0, 'I'}, {1, 'P', 0}, {2, 'I'}, {3, 'B', 2, 2}},
       nullptr},
      {"a B for the newer P picture alone", {{0, 'I'}, {1, 'P', 0}, {2, 'P', 1}, {3, 'B', 2, 2}}, "no longer holds"},
      {"a second P field for an anchor before the last",
       {{0, 'I'}, {1, 'P', 0}, {2, 'P', 1, 0xFFFF, kTop}, {2, 'P', 0, 0xFFFF, kBottom, true}},
       "no longer holds"},
      {"a B after a P field pair",
       {{0, 'I'}, {1, 'P', 0}, {2, 'P', 1, 0xFFFF, kTop}, {2, 'P', 1, 0xFFFF, kBottom, true}, {3, 'B', 1, 2}},
       nullptr},
      {"a B for the first field of a pair as its older anchor",
       {{0, 'I'}, {1, 'P', 0}, {2, 'P', 1, 0xFFFF, kTop}, {2, 'P', 1, 0xFFFF, kBottom, true}, {3, 'B', 2, 2}},
       "no longer holds"},
      {"a second B field for its own surface",
       {{0, 'I'}, {1, 'P', 0}, {2, 'B', 0, 1, kTop}, {2, 'B', 2, 1, kBottom, true}},
       "decoded into"},
      {"a first P field for its own surface", {{0, 'I'}, {1, 'P', 0}, {1, 'P', 1, 0xFFFF, kTop}}, "decoded into"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each row matters here, because anchors left by one row would change which
    // references the next may name.
    ExpectTheLastRefused(*MakeRig(GetParam(), kProfileMpeg2, 1), c.pictures, Mpeg2Buffers, c.complaint);
  }
}

}  // namespace
}  // namespace zev::emulator

namespace zev::emulator {
namespace {

// MPEG-1 names its anchors as MPEG-2 does. Only DXVA2 has its profile.
TEST_F(EmulatorTest, Mpeg1PicturesOnDxva2PredictFromTheLastTwoAnchors) {
  const std::vector<Mpeg2Picture> pictures = {{0, 'I'}, {1, 'P', 0}, {0, 'I'}, {2, 'B', 0, 1}};
  ExpectTheLastRefused(*MakeRig(Api::Dxva2, kProfileMpeg1, 1), pictures, Mpeg2Buffers, "no longer holds");
}

// Later pictures name a surface by the index that it was decoded under. A Direct3D 11 texture of one slice takes the
// index that its picture gives; DXVA2 gives each target its index.
TEST_P(References, ASurfaceKeepsItsIndex) {
  const std::unique_ptr<Rig> rig = MakeRig(GetParam(), kProfileMpeg2, 1);
  // Needed for Direct3D 11, where this first picture is what gives the target index 0; only then
  // can the second one, which claims 2 for the same target, contradict it. DXVA2 would refuse the
  // second picture even without the first, so the two complaints differ.
  ASSERT_EQ(S_OK, rig->Decode(0, Mpeg2Buffers({0, 'I'})));
  EXPECT_EQ(E_INVALIDARG, rig->Decode(0, Mpeg2Buffers({2, 'I'})));
  EXPECT_THAT(TakeMisuse(), Says(GetParam() == Api::Direct3D11 ? "under another index" : "another target"));
}

}  // namespace
}  // namespace zev::emulator
