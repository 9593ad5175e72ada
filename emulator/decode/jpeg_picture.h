// Baseline JPEG (ITU-T T.81) to component planes, with the sample values as coded. For any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zev::emulator {

struct JpegComponent {
  std::vector<uint8_t> samples;  // padded to whole blocks
  uint32_t pitch = 0;
  uint32_t stepX = 1;  // pixels of the picture for each sample
  uint32_t stepY = 1;
};

struct JpegPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<JpegComponent> components;  // Y, Cb, Cr; grey has only the first
};

inline constexpr uint8_t kMidGrey = 128;

// Decodes as far as the data makes sense and leaves the rest mid-grey. A picture without a usable frame header, or
// larger than the limits, comes back empty. A frame without Huffman tables gets those of Annex K.
JpegPicture DecodeJpeg(std::span<const uint8_t> data, uint32_t maxWidth, uint32_t maxHeight);

}  // namespace zev::emulator
