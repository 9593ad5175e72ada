#include "support/mjpeg_fixtures.h"

#include <cmath>
#include <string>

namespace zev::test {
namespace {

constexpr double kMinLumaPsnr = 45.0;
constexpr double kMinChromaPsnr = 30.0;

struct Clip {
  std::string_view name;
  int frameCount;
  int32_t width;
  int32_t height;
  bool twoFields;
};

constexpr Clip kClips[] = {{"progressive", 3, 64, 48, false},
                           {"two-field", 2, 64, 48, true},
                           {"odd-size", 1, 101, 75, false},
                           {"no-huffman", 1, 64, 48, false}};

class ErrorSum {
 public:
  void Add(int actual, int expected) {
    m_squares += (actual - expected) * (actual - expected);
    ++m_count;
  }
  double Psnr() const { return m_squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * m_count / m_squares); }

 private:
  double m_squares = 0;
  double m_count = 0;
};

}  // namespace

std::vector<MjpegFrame> LoadMjpegClip(std::string_view name) {
  std::vector<MjpegFrame> frames;
  for (const Clip& clip : kClips) {
    for (int number = 0; clip.name == name && number < clip.frameCount; ++number) {
      const std::string stem = "mjpeg/" + std::string(name) + "-" + std::to_string(number);
      frames.push_back({ReadBytes(FixturePath(stem + ".jpg")), clip.width, clip.height, clip.twoFields,
                        ReadBytes(FixturePath(stem + ".yuv"))});
    }
  }
  EXPECT_FALSE(frames.empty()) << "there is no clip " << name;
  return frames;
}

Psnr MeasurePsnr(const PixelView& pixels, const MjpegFrame& frame) {
  const auto expected = [&frame](int plane, int x, int y) {
    return frame.reference.at((plane * frame.height + y) * frame.width + x);
  };
  const bool nv12 = pixels.format == ZEV_SURFACE_NV12;
  // The chroma rows of NV12 belong to the two fields in turn, as its luma rows do.
  const int rowStep = frame.twoFields ? 2 : 1;
  ErrorSum luma;
  ErrorSum chroma;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = pixels.rows + y * pixels.pitch;
    const int chromaY = y / (2 * rowStep) * rowStep + y % rowStep;
    for (int x = 0; x < frame.width; ++x) {
      luma.Add(row[nv12 ? x : 2 * x], expected(0, x, y));
      if ((x | 1) == frame.width) continue;  // half of a pair
      const uint8_t* cb = nv12 ? pixels.chromaRows + chromaY * pixels.pitch + x / 2 * 2 : row + x / 2 * 4 + 1;
      chroma.Add(cb[0], expected(1, x, y));
      chroma.Add(cb[nv12 ? 1 : 2], expected(2, x, y));
    }
  }
  return {luma.Psnr(), chroma.Psnr()};
}

::testing::AssertionResult ShowsFrame(const PixelView& pixels, const MjpegFrame& frame) {
  const Psnr psnr = MeasurePsnr(pixels, frame);
  return ::testing::AssertionResult(psnr.luma >= kMinLumaPsnr && psnr.chroma >= kMinChromaPsnr)
         << "luma PSNR " << psnr.luma << " dB, chroma PSNR " << psnr.chroma << " dB";
}

::testing::AssertionResult ShowsFrame(ZEVSurface* pSurface, const MjpegFrame& frame) {
  if (pSurface == nullptr) return ::testing::AssertionFailure() << "there is no surface";
  const Picture picture = ReadSurface(pSurface);
  // Subsampled formats round an odd size up.
  if ((picture.width + 1) / 2 != (frame.width + 1) / 2 || (picture.height + 1) / 2 != (frame.height + 1) / 2) {
    return ::testing::AssertionFailure() << "the surface has " << picture.width << "x" << picture.height;
  }
  const size_t pitch = picture.planes.front().size() / picture.height;
  return ShowsFrame({picture.format, picture.planes.front().data(), pitch, picture.planes.back().data()}, frame);
}

}  // namespace zev::test
