// The MJPEG profile: one frame or field from its picture parameters and bitstream into an NV12 or YUY2 target. For
// any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "emulator/core/storage.h"

namespace zev::emulator {

// The pixels of a target that one submission covers: every `rowStep`-th row from `firstRow`.
struct MjpegArea {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t firstRow = 0;
  uint32_t rowStep = 1;
};

// Reads the 44-byte block; one that is malformed, or does not fit the target, is misuse.
HRESULT ReadMjpegArea(std::string_view call, std::span<const uint8_t> parameters, const StorageDescription& target,
                      MjpegArea& area);

// Writes all of the area whatever the bitstream holds.
void DecodeMjpeg(std::span<const uint8_t> bitstream, const MjpegArea& area, const Storage& target, uint32_t slice);

}  // namespace zev::emulator
