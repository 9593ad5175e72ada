// Both APIs lead to one decode block, which these reach through Direct3D 11.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

#include "emulator_test.h"
#include "support/files.h"

namespace zev::emulator {
namespace {

using test::Bytes;

constexpr int kWidth = 45;
constexpr int kHeight = 29;
constexpr uint8_t kTopField = 1;
constexpr uint8_t kBottomField = 2;
constexpr uint8_t kFrame = 3;

struct Fixture {
  std::string name;
  int stepX;  // of the chroma samples; 0 for grey
  int stepY;
};

const Fixture kFixtures[] = {{"420_restarts", 2, 2}, {"422_no_tables", 2, 1}, {"444", 1, 1}, {"grey", 0, 0}};

Bytes Jpeg(const Fixture& fixture) { return test::ReadBytes(test::FixturePath("emulator/" + fixture.name + ".jpg")); }

// FFmpeg's decode of a fixture.
class Reference {
 public:
  explicit Reference(const Fixture& fixture)
      : m_fixture(fixture), m_planes(test::ReadBytes(test::FixturePath("emulator/" + fixture.name + ".yuv"))) {}

  [[nodiscard]] int Luma(int x, int y) const { return m_planes.at(y * kWidth + x); }

  // The mean of Cb (0) or Cr (1) over two columns of the rows from `top` to `bottom`.
  [[nodiscard]] int Chroma(int component, int x, int top, int bottom) const {
    if (m_fixture.stepX == 0) return 128;
    const int width = (kWidth + m_fixture.stepX - 1) / m_fixture.stepX;
    const int height = (kHeight + m_fixture.stepY - 1) / m_fixture.stepY;
    const auto at = [&](int column, int row) {
      return m_planes.at(kWidth * kHeight + (component * height + row / m_fixture.stepY) * width +
                         column / m_fixture.stepX);
    };
    return (at(x, top) + at(x + 1, top) + at(x, bottom) + at(x + 1, bottom) + 2) / 4;
  }

 private:
  Fixture m_fixture;
  Bytes m_planes;
};

Bytes MjpegParameters(uint8_t structure, uint8_t width = kWidth) {
  Bytes block(44);
  block[8] = width - 1;
  block[10] = kHeight - 1;
  block[17] = structure;
  return block;
}

class DecodeBlock : public EmulatorTest {
 protected:
  void Open(const GUID& profile, DXGI_FORMAT format, UINT height = 32) {
    ComPtr<ID3D11VideoDevice> video;
    ASSERT_EQ(S_OK, m_pDevice.As(&video));
    ASSERT_EQ(S_OK, m_pContext.As(&m_pVideo));
    const D3D11_VIDEO_DECODER_DESC description = {profile, kWidth, height, DXGI_FORMAT_NV12};
    D3D11_VIDEO_DECODER_CONFIG config = {};
    ASSERT_EQ(S_OK, video->GetVideoDecoderConfig(&description, 0, &config));
    ASSERT_EQ(S_OK, video->CreateVideoDecoder(&description, &config, &m_pDecoder));
    m_pTarget = MakeTexture({.Width = 48, .Height = height, .Format = format, .BindFlags = D3D11_BIND_DECODER});
    const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC view = {profile, D3D11_VDOV_DIMENSION_TEXTURE2D};
    ASSERT_EQ(S_OK, video->CreateVideoDecoderOutputView(m_pTarget.Get(), &view, &m_pView));
  }

  std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC> Load(const std::vector<SubmittedBuffer>& buffers) {
    std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC> descriptors;
    for (const SubmittedBuffer& buffer : buffers) {
      const auto type = static_cast<D3D11_VIDEO_DECODER_BUFFER_TYPE>(buffer.type);
      UINT room = 0;
      void* data = nullptr;
      EXPECT_EQ(S_OK, m_pVideo->GetDecoderBuffer(m_pDecoder.Get(), type, &room, &data));
      std::ranges::copy(buffer.bytes, static_cast<uint8_t*>(data));
      EXPECT_EQ(S_OK, m_pVideo->ReleaseDecoderBuffer(m_pDecoder.Get(), type));
      descriptors.push_back({.BufferType = type, .DataSize = static_cast<UINT>(buffer.bytes.size())});
    }
    return descriptors;
  }

  HRESULT Begin() { return m_pVideo->DecoderBeginFrame(m_pDecoder.Get(), m_pView.Get(), 0, nullptr); }
  HRESULT End() { return m_pVideo->DecoderEndFrame(m_pDecoder.Get()); }
  HRESULT Submit(const std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC>& descriptors) {
    return m_pVideo->SubmitDecoderBuffers(m_pDecoder.Get(), static_cast<UINT>(descriptors.size()), descriptors.data());
  }

  HRESULT Decode(const std::vector<SubmittedBuffer>& buffers) {
    const auto descriptors = Load(buffers);
    EXPECT_EQ(S_OK, Begin());
    const HRESULT result = Submit(descriptors);
    EXPECT_EQ(S_OK, End());
    return result;
  }

  // The largest difference between the reference and the picture on every `rowStep`-th row from `firstRow`. The last
  // column and row of an odd size share their chroma with the encoder's padding, which the reference does not have.
  int LargestError(const Reference& reference, int firstRow = 0, int rowStep = 1) {
    const std::vector<Plane> planes = MemoryOf(m_pTarget.Get()).value().planes;
    int largest = 0;
    const auto compare = [&](int expected, const Plane& plane, int byte, int y) {
      largest = std::max(largest, std::abs(expected - plane.data[(firstRow + y * rowStep) * plane.pitch + byte]));
    };
    const bool nv12 = planes.size() == 2;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) compare(reference.Luma(x, y), planes[0], nv12 ? x : 2 * x, y);
      for (int x = 0; x < kWidth - 1; ++x) {
        if (!nv12) {
          compare(reference.Chroma(x % 2, x & ~1, y, y), planes[0], 2 * x + 1, y);
        } else if (y % 2 == 1) {
          compare(reference.Chroma(x % 2, x & ~1, y - 1, y), planes[1], x, y / 2);
        }
      }
    }
    return largest;
  }

  ComPtr<ID3D11VideoContext> m_pVideo;
  ComPtr<ID3D11VideoDecoder> m_pDecoder;
  ComPtr<ID3D11Texture2D> m_pTarget;
  ComPtr<ID3D11VideoDecoderOutputView> m_pView;
};

// Two inverse transforms that both meet the standard's accuracy may be this far apart.
constexpr int kTolerance = 2;

TEST_F(DecodeBlock, EverySubsamplingMatchesFFmpegInBothFormats) {
  for (const DXGI_FORMAT format : {DXGI_FORMAT_NV12, DXGI_FORMAT_YUY2}) {
    for (const Fixture& fixture : kFixtures) {
      Open(kProfileMjpeg, format);
      ASSERT_EQ(S_OK, Decode({{0, MjpegParameters(kFrame)}, {6, Jpeg(fixture)}}));
      EXPECT_LE(LargestError(Reference(fixture)), kTolerance) << fixture.name << " to format " << format;
    }
  }
}

TEST_F(DecodeBlock, EachFieldGoesOntoItsOwnRows) {
  for (const DXGI_FORMAT format : {DXGI_FORMAT_NV12, DXGI_FORMAT_YUY2}) {
    Open(kProfileMjpeg, format, 2 * kHeight);
    ASSERT_EQ(S_OK, Decode({{0, MjpegParameters(kBottomField)}, {6, Jpeg(kFixtures[0])}}));
    ASSERT_EQ(S_OK, Decode({{0, MjpegParameters(kTopField)}, {6, Jpeg(kFixtures[3])}}));
    EXPECT_LE(LargestError(Reference(kFixtures[0]), 1, 2), kTolerance);
    EXPECT_LE(LargestError(Reference(kFixtures[3]), 0, 2), kTolerance);
  }
}

TEST_F(DecodeBlock, DamagedFramesStayInsideTheirPicture) {
  Open(kProfileMjpeg, DXGI_FORMAT_NV12);
  std::mt19937 random(1);
  for (const Fixture& fixture : kFixtures) {
    const Bytes good = Jpeg(fixture);
    for (int round = 0; round < 250; ++round) {
      Bytes damaged = good;
      for (int i = 0; i <= round % 4; ++i) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
      if (round % 5 == 0) damaged.resize(random() % damaged.size());
      ASSERT_EQ(S_OK, Decode({{0, MjpegParameters(kFrame)}, {6, damaged}}));
    }
  }
  EXPECT_EQ(kUnwrittenByte, ByteAt(m_pTarget.Get(), 0, kWidth + 1, 0));
  EXPECT_EQ(kUnwrittenByte, ByteAt(m_pTarget.Get(), 0, 0, kHeight));

  // A Huffman table that claims 4080 codes, in a segment long enough to hold them.
  Bytes overfull = {0xFF, 0xD8, 0xFF, 0xC4, 0x10, 0x03, 0x13};
  overfull.resize(overfull.size() + 16 + 4080, 0xFF);
  ASSERT_EQ(S_OK, Decode({{0, MjpegParameters(kFrame)}, {6, overfull}}));
  EXPECT_EQ(128, ByteAt(m_pTarget.Get(), 0, 0, 0));
}

TEST_F(DecodeBlock, OtherProfilesAreRecordedAndStamped) {
  StartRecording();
  Open(kProfileH265, DXGI_FORMAT_NV12);
  EXPECT_EQ(0U, StampOf(m_pTarget.Get()));
  for (const uint8_t picture : {1, 2}) {
    ASSERT_EQ(S_OK, Decode({{0, Bytes(232)}, {4, Bytes(1000)}, {6, {0, 0, 1, picture}}}));
    EXPECT_EQ(picture, StampOf(m_pTarget.Get()));
  }
  const std::vector<Submission> submissions = RecordedSubmissions();
  ASSERT_EQ(2U, submissions.size());
  EXPECT_EQ(m_pTarget.Get(), submissions[0].target);
  EXPECT_EQ(Bytes({0, 0, 1, 1}), submissions[0].buffers.at(2).bytes);
}

TEST_F(DecodeBlock, MalformedSubmissionsAreReported) {
  Open(kProfileMjpeg, DXGI_FORMAT_NV12);
  const SubmittedBuffer bitstream = {6, Bytes(8)};
  const std::pair<std::vector<SubmittedBuffer>, std::string> cases[] = {
      {{{0, MjpegParameters(kFrame)}}, "is missing"},
      {{{0, Bytes(43)}, bitstream}, "wrong size"},
      {{{0, MjpegParameters(kFrame)}, bitstream, bitstream}, "named twice"},
      {{{0, MjpegParameters(0)}, bitstream}, "picture structure"},
      {{{0, MjpegParameters(kFrame, 49)}, bitstream}, "does not fit"},
      {{{0, MjpegParameters(kTopField)}, bitstream}, "does not fit"},
  };
  for (const auto& [buffers, complaint] : cases) {
    EXPECT_EQ(E_INVALIDARG, Decode(buffers));
    EXPECT_THAT(TakeMisuse(), Says(complaint));
  }
}

TEST_F(DecodeBlock, TheOrderOfCallsIsEnforcedExceptAfterAFailure) {
  Open(kProfileMjpeg, DXGI_FORMAT_NV12);
  const auto descriptors = Load({{0, MjpegParameters(kFrame)}, {6, Bytes(8)}});
  Submit(descriptors);
  EXPECT_THAT(TakeMisuse(), Says("no frame was begun"));
  ASSERT_EQ(S_OK, Begin());
  Begin();
  EXPECT_THAT(TakeMisuse(), Says("not ended"));
  End();
  EXPECT_THAT(TakeMisuse(), Says("nothing was submitted"));

  FailCall("SubmitDecoderBuffers", E_OUTOFMEMORY);
  ASSERT_EQ(S_OK, Begin());
  EXPECT_EQ(E_OUTOFMEMORY, Submit(descriptors));
  EXPECT_EQ(S_OK, Begin());
  EXPECT_EQ(S_OK, Submit(descriptors));
  Submit(descriptors);
  EXPECT_THAT(TakeMisuse(), Says("not filled"));
}

TEST_F(DecodeBlock, TheMeritRelayInsistsOnItsPhasesInOrder) {
  Open(kProfileMpeg2Idct, DXGI_FORMAT_NV12);
  ULONG length = 0;
  struct {
    uint32_t zero;
    uint32_t phase;
    std::array<void*, 6> pointers;
    std::array<uint32_t, 5> reserved;
  } block = {.pointers = {&length}};
  const auto relay = [&](uint32_t phase) {
    uint32_t input = 9;
    block.phase = phase;
    const D3D11_VIDEO_DECODER_EXTENSION extension = {0x800, &input, sizeof(input), &block, sizeof(block)};
    return m_pVideo->DecoderExtension(m_pDecoder.Get(), &extension);
  };

  relay(1);
  EXPECT_THAT(TakeMisuse(), Says("out of order"));
  EXPECT_EQ(S_OK, relay(0));
  EXPECT_EQ(S_OK, relay(1));
  EXPECT_EQ(MeritCertificate().size(), length);
  relay(2);
  EXPECT_THAT(TakeMisuse(), Says("without its buffers"));
}

}  // namespace
}  // namespace zev::emulator
