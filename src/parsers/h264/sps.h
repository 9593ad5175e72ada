// Reads sequence parameter sets, and derives what follows from one. Plain C++; no state.
#pragma once

#include <memory>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "zev/parsed_data_h264.h"

namespace zev::h264 {

inline constexpr int32_t kMaxSpsCount = 32;
inline constexpr int32_t kMaxDpbFrames = 16;
// H.264 A.3.1 at level 6.2: no side is longer than Sqrt(MaxFS * 8) macroblocks.
inline constexpr int32_t kMaxSideInMbs = 1'055;
inline constexpr int32_t kMaxMapUnits = kMaxSideInMbs * kMaxSideInMbs;

// Shared, so that a picture keeps its sets when the stream replaces them.
using SpsPtr = std::shared_ptr<const ZEVH264Sps>;

// Null for a damaged set, or one of a profile that is not supported.
SpsPtr InterpretSPS(ExpGolombReader& reader, bool isSubset);

inline int32_t MaxFrameNum(const ZEVH264Sps& sps) { return 1 << (sps.log2_max_frame_num_minus4 + 4); }

inline int32_t PicSizeInMapUnits(const ZEVH264Sps& sps) {
  return (sps.pic_width_in_mbs_minus1 + 1) * (sps.pic_height_in_map_units_minus1 + 1);
}

inline int32_t FrameSizeInMbs(const ZEVH264Sps& sps) { return PicSizeInMapUnits(sps) * (2 - sps.frame_mbs_only_flag); }

// The part of a frame that is displayed, in luma samples.
ZEVRect CropRect(const ZEVH264Sps& sps);

// The frames that the stream needs in its decoded picture buffer; the most there can be without a set.
int32_t DpbSize(const ZEVH264Sps* pSps);

}  // namespace zev::h264
