// JPEG frames of any size whose one shade of grey tells their number, and the samples that carry them. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/com_ptr.h"
#include "mft/platform.h"
#include "zev/types.h"

namespace zev::test {

inline constexpr ZEVSize kSmallFrame = {64, 48};
inline constexpr int64_t kFrameDuration = 400'000;

// Shades repeat after this many frames.
inline constexpr int kShadeCount = 200;

std::vector<uint8_t> NumberedJpeg(int number, ZEVSize size = kSmallFrame);

// A sample with these bytes, and with the time of that frame.
ComPtr<IMFSample> MakeSample(std::span<const uint8_t> bytes, int number);

ComPtr<IMFSample> NumberedFrame(int number, ZEVSize size = kSmallFrame);
ComPtr<IMFSample> TwoFieldFrame(int number, ZEVSize size = kSmallFrame);

// Cut off in the middle, as when a camera loses packets.
ComPtr<IMFSample> DamagedFrame(int number, ZEVSize size = kSmallFrame);

// The ID3D11Texture2D or IDirect3DSurface9 behind a decoded sample, and the device of that.
ComPtr<IUnknown> SurfaceOf(IMFSample* sample);
ComPtr<IUnknown> DeviceOf(IMFSample* sample);

// The number, modulo kShadeCount, that all the visible pixels of a decoded sample agree on.
std::optional<int> NumberInPixels(IMFSample* sample, ZEVSize size = kSmallFrame);

}  // namespace zev::test
