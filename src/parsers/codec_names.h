// The values of the property "CodecId", which the stream parser and the decoder share.
#pragma once

#include "zev/codec_id.h"
#include "zev/property_storage_ex.h"

namespace zev {

inline constexpr ZEVPropertyEnumEntry kCodecNames[] = {
    {ZEV_CODEC_UNKNOWN, L"UNKNOWN"},
    {ZEV_CODEC_MPEG2, L"MPEG2"},
    {ZEV_CODEC_MPEG1, L"MPEG1"},
    {ZEV_CODEC_MPEG4, L"MPEG4"},
    {ZEV_CODEC_WMV3, L"WMV3"},
    {ZEV_CODEC_VC1, L"VC1"},
    {ZEV_CODEC_H264, L"H264"},
    {ZEV_CODEC_H264VLDMVC, L"H264VLDMVC"},
    {ZEV_CODEC_MJPEG, L"MJPEG"},
    {ZEV_CODEC_H265, L"H265"},
    {},
};

}  // namespace zev
