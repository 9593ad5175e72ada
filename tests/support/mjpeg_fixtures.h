// The committed Motion JPEG clips, with FFmpeg's decode of each frame to compare pixels with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/surfaces.h"

namespace zev::test {

struct MjpegFrame {
  Bytes data;
  int32_t width;
  int32_t height;  // of the whole frame
  bool twoFields;
  Bytes reference;  // Y, Cb and Cr, each of the full size
};

// "progressive": three frames of 64x48, 4:2:0. "two-field": two of 64x48, 4:2:2, whose fields are unlike each other.
// "odd-size": one of 101x75, 4:2:0. "no-huffman": one of 64x48, 4:2:2, without tables, as webcams send it.
inline constexpr std::string_view kMjpegClips[] = {"progressive", "two-field", "odd-size", "no-huffman"};

std::vector<MjpegFrame> LoadMjpegClip(std::string_view name);

// NV12 or YUY2 pixels that cover the frame, wherever they lie.
struct PixelView {
  ZEV_SURFACE_FORMAT format;
  const uint8_t* rows;
  size_t pitch;
  const uint8_t* chromaRows = nullptr;  // NV12 only, with the same pitch
};

// In dB; infinite for equal samples.
struct Psnr {
  double luma;
  double chroma;
};
Psnr MeasurePsnr(const PixelView& pixels, const MjpegFrame& frame);

// Luma must reach 45 dB. Chroma, which decoders may resample in their own ways, only has to be the right colours.
::testing::AssertionResult ShowsFrame(const PixelView& pixels, const MjpegFrame& frame);
::testing::AssertionResult ShowsFrame(ZEVSurface* pSurface, const MjpegFrame& frame);

}  // namespace zev::test
