// What the first slice header of an H.264 picture says of its reference marking, read as a driver reads it: the
// header's syntax follows from the picture parameters. Plain functions; any thread.
#pragma once

#include <windows.h>
#include <dxva.h>

#include <cstdint>
#include <span>

namespace zev::emulator {

// H.264 7.3.3: whether the slice NAL unit at the start of `slice` (behind a start code or not) carries
// memory_management_control_operation 5. A header that cannot be read carries none.
bool UnmarksAllReferences(const DXVA_PicParams_H264& parameters, std::span<const uint8_t> slice);

}  // namespace zev::emulator
