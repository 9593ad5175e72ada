/*
 * Picks the builder for a stream, first by input mode and then by codec. Parsed records need a
 * builder that knows the codec, while ready-made packs share one. The two lists differ, so a codec
 * may be accepted in one mode and give null in the other.
 */
#include "decoder/dxva/builder.h"

#include "decoder/dxva/h264_builder.h"
#include "decoder/dxva/h265_builder.h"
#include "decoder/dxva/mjpeg_builder.h"
#include "decoder/dxva/mpeg2_builder.h"
#include "decoder/dxva/mpeg4_builder.h"
#include "decoder/dxva/pack_builder.h"
#include "decoder/dxva/vc1_builder.h"

namespace zev::dxva {
namespace {

std::unique_ptr<Builder> CreateRecordBuilder(const StreamSettings& settings) {
  switch (settings.codecId) {
    case ZEV_CODEC_MPEG1:
    case ZEV_CODEC_MPEG2: return std::make_unique<Mpeg2Builder>();
    case ZEV_CODEC_MPEG4: return std::make_unique<Mpeg4Builder>(settings);
    case ZEV_CODEC_H264:
    // Both kinds share a builder, which can tell them apart by the codec in its settings.
    case ZEV_CODEC_H264VLDMVC: return std::make_unique<H264Builder>(settings);
    case ZEV_CODEC_H265: return std::make_unique<H265Builder>();
    case ZEV_CODEC_MJPEG: return std::make_unique<MjpegBuilder>(settings);
    case ZEV_CODEC_WMV3: return std::make_unique<Wmv3Builder>(settings);
    case ZEV_CODEC_VC1: return std::make_unique<Vc1Builder>(settings);
    default: return nullptr;
  }
}

// The switch only decides which codecs are accepted. The two IDCT codecs exist in this mode alone,
// and MPEG-1 only as parsed records.
std::unique_ptr<Builder> CreatePackBuilder(const StreamSettings& settings) {
  switch (settings.codecId) {
    case ZEV_CODEC_MPEG2:
    case ZEV_CODEC_MPEG2_IDCT:
    case ZEV_CODEC_WMV9_IDCT:
    case ZEV_CODEC_MPEG4:
    case ZEV_CODEC_WMV3:
    case ZEV_CODEC_VC1:
    case ZEV_CODEC_H264:
    case ZEV_CODEC_H264VLDMVC:
    case ZEV_CODEC_MJPEG:
    case ZEV_CODEC_H265: return std::make_unique<PackBuilder>(settings);
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<Builder> CreateBuilder(const StreamSettings& settings) {
  return settings.inputMode == InputMode::BufferPacks ? CreatePackBuilder(settings) : CreateRecordBuilder(settings);
}

}  // namespace zev::dxva
