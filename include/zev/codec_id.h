// The video codecs that the decoder and the stream parser know. Plain C++.
#pragma once

#include <cstdint>

namespace zev {

enum ZEV_CODEC_ID : int32_t {
  ZEV_CODEC_UNKNOWN = 0,
  ZEV_CODEC_MPEG2 = 1,
  ZEV_CODEC_MPEG4 = 2,
  ZEV_CODEC_WMV3 = 3,
  ZEV_CODEC_VC1 = 4,
  ZEV_CODEC_H264 = 5,
  ZEV_CODEC_H264VLDMVC = 6,
  ZEV_CODEC_MJPEG = 7,
  ZEV_CODEC_H264_SVC = 8,  // has a component name, but neither a parser nor a decoder profile
  ZEV_CODEC_H265 = 1002,
  ZEV_CODEC_MPEG2_IDCT = 1003,  // these two come only as buffer packs
  ZEV_CODEC_WMV9_IDCT = 1004,
  ZEV_CODEC_MPEG1 = 2000,
};

}  // namespace zev
