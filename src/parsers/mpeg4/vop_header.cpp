/*
 * Turns the bits of a VOP header into a ZEVMPEG4Vop, field by field in stream order. The layer's
 * header decides which fields are present and how wide some of them are, so a VOP must be read
 * with the layer it belongs to. ParseVideoObjectPlane reads the type and the timing, then hands a
 * coded VOP to ReadCodedVop, which calls the readers of the optional parts. They share one reader,
 * so a field skipped or read out of turn shifts what follows. Fields that are absent stay zero.
 */
#include "parsers/mpeg4/vop_header.h"

#include <algorithm>

#include "base/check.h"
#include "parsers/mpeg4/syntax.h"

namespace zev::mpeg4 {
namespace {

// The seconds are a unary count: the bits 110 give a modulo_time_base of 2, and the loop also
// consumes the closing 0.
void ReadTiming(BitParser& reader, const ZEVMPEG4Vol& vol, ZEVMPEG4Vop& vop) {
  while (reader.GetFlag()) ++vop.modulo_time_base;
  reader.SkipBits(1);  // marker_bit
  vop.vop_time_increment = GetMarkedBits(reader, TimeIncrementBits(vol));
}

void ReadNewpred(BitParser& reader, const ZEVMPEG4Vol& vol, ZEVMPEG4Vop& vop) {
  // Three bits more than the time increment has, but at most 15: an increment of 5 bits gives an
  // id of 8, one of 13 bits gives 15 and not 16.
  const uint32_t idBits = std::min(TimeIncrementBits(vol) + 3, 15U);
  vop.vop_id = reader.GetBits(idBits);
  vop.vop_id_for_prediction_indication = reader.GetFlag();
  if (vop.vop_id_for_prediction_indication) vop.vop_id_for_prediction = reader.GetBits(idBits);
  reader.SkipBits(1);  // marker_bit
}

void ReadShape(BitParser& reader, const ZEVMPEG4Vol& vol, ZEVMPEG4Vop& vop) {
  if (vol.sprite_enable != kStaticSprite || vop.vop_coding_type != ZEV_MPEG4_VOP_I) {
    vop.vop_width = GetMarkedBits(reader, kDimensionBits);
    vop.vop_height = GetMarkedBits(reader, kDimensionBits);
    vop.vop_horizontal_mc_spatial_ref = GetMarkedBits(reader, kDimensionBits);
    vop.vop_vertical_mc_spatial_ref = reader.GetBits(kDimensionBits);
  }
  if (vol.scalability && vol.enhancement_type) vop.background_composition = reader.GetFlag();
  vop.change_conv_ratio_disable = reader.GetFlag();
  vop.vop_constant_alpha = reader.GetFlag();
  if (vop.vop_constant_alpha) vop.vop_constant_alpha_value = reader.GetBits(8);
}

void ReadTexture(BitParser& reader, const ZEVMPEG4Vol& vol, ZEVMPEG4Vop& vop) {
  vop.intra_dc_vlc_thr = reader.GetBits(3);
  if (vol.interlaced) {
    vop.top_field_first = reader.GetFlag();
    vop.alternate_vertical_scan_flag = reader.GetFlag();
  }
  vop.vop_quant = reader.GetBits(vol.quant_precision);
  // An I-VOP has no motion vectors and so no fcodes; the return also passes over
  // vop_shape_coding_type.
  if (vop.vop_coding_type == ZEV_MPEG4_VOP_I) return;
  vop.vop_fcode_forward = reader.GetBits(3);
  if (vop.vop_coding_type == ZEV_MPEG4_VOP_B) vop.vop_fcode_backward = reader.GetBits(3);
  if (!vol.scalability && vol.video_object_layer_shape != kRectangularShape) {
    vop.vop_shape_coding_type = reader.GetFlag();
  }
}

void ReadCodedVop(BitParser& reader, const ZEVMPEG4Vol& vol, ZEVMPEG4Vop& vop) {
  const bool hasTexture = vol.video_object_layer_shape != kBinaryOnlyShape;
  if (vol.newpred_enable) ReadNewpred(reader, vol, vop);
  if (hasTexture && vop.vop_coding_type == ZEV_MPEG4_VOP_P) vop.vop_rounding_type = reader.GetFlag();
  if (vol.video_object_layer_shape != kRectangularShape) {
    ReadShape(reader, vol, vop);
  } else if (vol.reduced_resolution_vop_enable && vop.vop_coding_type != ZEV_MPEG4_VOP_B) {
    vop.vop_reduced_resolution = reader.GetFlag();
  }
  if (hasTexture) {
    ReadTexture(reader, vol, vop);
  } else {
    ZEV_REPORT(Condition, 0, L"false");
  }
}

}  // namespace

std::optional<ZEVMPEG4Vop> ParseVideoObjectPlane(ByteSpan payload, const ZEVMPEG4Vol& vol) {
  BitParser reader(payload);
  ZEVMPEG4Vop vop = {};
  vop.vop_coding_type = static_cast<ZEV_MPEG4_VOP_TYPE>(reader.GetBits(2));
  ReadTiming(reader, vol, vop);
  vop.vop_coded = reader.GetFlag();
  // A VOP with vop_coded 0 ends after that flag, yet its record is returned, since VopClock needs
  // the times of such VOPs too.
  if (vop.vop_coded && vop.vop_coding_type != ZEV_MPEG4_VOP_S) ReadCodedVop(reader, vol, vop);
  ZEV_CHECK(reader.Ok(), std::nullopt, L"The VOP header is cut short");
  return vop;
}

}  // namespace zev::mpeg4
