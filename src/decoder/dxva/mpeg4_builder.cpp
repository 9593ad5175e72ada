/*
 * Turns a parsed MPEG-4 Part 2 record into driver buffers for one of two profiles, as
 * m_publishedProfile selects. The maker's profile takes a parameter block and the bitstream; the
 * published one also takes matrices and slice control, and must be told the reference surfaces,
 * which m_anchors tracks. Classify refuses sprite VOPs, places the picture in the history and, for
 * the published profile, asks the anchors whether its references are there. Build relies on those
 * checks and on the type that Classify stored. ClassifyMpeg4 does the same placing for buffer
 * packs, where the type has to be read from the bitstream.
 */
#include "decoder/dxva/mpeg4_builder.h"

#include <optional>

#include "base/check.h"
#include "decoder/dxva/structures.h"
#include "parsers/bitstream/mpeg_unit.h"
#include "parsers/mpeg4/syntax.h"
#include "zev/parsed_data_mpeg4.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

// Sprite VOPs and unknown values give no type. Classify refuses such a record, while the search
// through a bitstream goes on to the next VOP.
std::optional<PictureType> TypeOf(int32_t vop_coding_type) {
  switch (vop_coding_type) {
    case ZEV_MPEG4_VOP_I: return PictureType::Intra;
    case ZEV_MPEG4_VOP_P: return PictureType::Predicted;
    case ZEV_MPEG4_VOP_B: return PictureType::Bidirectional;
    default: return std::nullopt;
  }
}

Prediction PredictionOf(PictureType type) {
  if (type == PictureType::Predicted) return Prediction::Forward;
  return type == PictureType::Bidirectional ? Prediction::Both : Prediction::None;
}

// Of the first VOP that is no sprite.
PictureType TypeOf(ByteSpan bitstream) {
  // Headers of the sequence or layer may come before the VOP, so units with another start code are
  // passed over.
  for (std::optional<MpegUnit> unit = MpegUnit::Find(bitstream); unit; unit = unit->Next()) {
    if (unit->Code() != mpeg4::kVopStartCode) continue;
    // The coding type is the top two bits of the byte after the start code: 0x50 >> 6 is 1, a
    // P-VOP, and 0xC0 >> 6 is 3, a sprite. The inner call picks the overload for integers.
    if (const auto type = TypeOf(unit->Tail()[MpegUnit::kStartCodeSize] >> 6)) return *type;
  }
  // Also the answer for an empty bitstream or one without a usable VOP.
  return PictureType::Intra;
}

// The targets are one bit wide each, so of a source value only the lowest bit arrives.
void FillFlags(const ZEVMPEG4Vol& vol, Mpeg4Parameters& parameters) {
  parameters.obmc_disable = vol.obmc_disable;
  parameters.interlaced = vol.interlaced;
  parameters.load_intra_quant_mat = vol.intra_quant_mat.loaded;
  parameters.load_nonintra_quant_mat = vol.nonintra_quant_mat.loaded;
  parameters.quarter_sample = vol.quarter_sample;
  parameters.complexity_estimation_disable = vol.complexity_estimation_disable;
  parameters.resync_marker_disable = vol.resync_marker_disable;
  parameters.data_partitioned = vol.data_partitioned;
  parameters.reversible_vlc = vol.reversible_vlc;
  parameters.newpred_enable = vol.newpred_enable;
  parameters.reduced_resolution_vop_enable = vol.reduced_resolution_vop_enable;
  parameters.scalability = vol.scalability;
  parameters.reservedFlag = vol.reserved2;
  parameters.fixed_vop_rate = vol.fixed_vop_rate;
  parameters.newpred_segment_type = vol.newpred_segment_type;
}

// Needed although sprite VOPs are refused: Classify looks at the type of the VOP alone, so I, P
// and B pictures of a layer that uses sprites still get here.
void FillSprite(const ZEVMPEG4Vol& vol, Mpeg4Parameters& parameters) {
  parameters.sprite_enable = vol.sprite_enable;
  parameters.sprite_width = vol.sprite_width;
  parameters.sprite_height = vol.sprite_height;
  parameters.sprite_left_coordinate = vol.sprite_left_coordinate;
  parameters.sprite_top_coordinate = vol.sprite_top_coordinate;
  parameters.no_of_sprite_warping_points = vol.no_of_sprite_warping_points;
  parameters.sprite_warping_accuracy = vol.sprite_warping_accuracy;
  parameters.sprite_brightness_change = vol.sprite_brightness_change;
  parameters.low_latency_sprite_enable = vol.low_latency_sprite_enable;
}

Mpeg4Parameters MakeMakersParameters(const ZEVMPEG4Vol& vol, const Target& target) {
  // Both references stay at -1, since this driver keeps track of them itself. Members not named
  // here, the reserved ones among them, start at 0.
  Mpeg4Parameters parameters = {.decodedPictureIndex = target.index,
                                .forwardReferenceIndex = -1,
                                .backwardReferenceIndex = -1,
                                .pictureOrder = static_cast<uint32_t>(target.picture.key)};
  parameters.video_object_layer_verid = vol.video_object_layer_verid;
  parameters.video_object_layer_shape = vol.video_object_layer_shape;
  parameters.video_object_layer_width = vol.video_object_layer_width;
  parameters.video_object_layer_height = vol.video_object_layer_height;
  parameters.vop_time_increment_resolution = vol.vop_time_increment_resolution;
  FillFlags(vol, parameters);
  parameters.quant_type = vol.quant_type;
  // Without the first quantisation method the matrices stay zeroed. The published profile differs:
  // MakeMatrices gives it flat ones.
  if (parameters.quant_type != 0) {
    parameters.intra_quant_mat = vol.intra_quant_mat.values;
    parameters.nonintra_quant_mat = vol.nonintra_quant_mat.values;
  }
  FillSprite(vol, parameters);
  return parameters;
}

// These values belong to the layer and stay the same from picture to picture until a new layer
// header comes; FillFromPlane adds those of the single VOP.
void FillFromLayer(const ZEVMPEG4Vol& vol, PicParamsMpeg4Part2& parameters) {
  parameters.vop_time_increment_resolution = vol.vop_time_increment_resolution;
  parameters.interlaced = vol.interlaced;
  parameters.quant_type = vol.quant_type;
  parameters.quarter_sample = vol.quarter_sample;
  parameters.resync_marker_disable = vol.resync_marker_disable;
  parameters.data_partitioned = vol.data_partitioned;
  parameters.reversible_vlc = vol.reversible_vlc;
  parameters.reduced_resolution_vop_enable = vol.reduced_resolution_vop_enable;
  parameters.video_object_layer_verid = vol.video_object_layer_verid;
  parameters.vop_width = vol.video_object_layer_width;
  parameters.vop_height = vol.video_object_layer_height;
}

void FillFromPlane(const ZEVMPEG4Vop& vop, PicParamsMpeg4Part2& parameters) {
  parameters.vop_coding_type = vop.vop_coding_type;
  parameters.vop_quant = vop.vop_quant;
  parameters.vop_coded = vop.vop_coded;
  parameters.vop_rounding_type = vop.vop_rounding_type;
  parameters.intra_dc_vlc_thr = vop.intra_dc_vlc_thr;
  parameters.top_field_first = vop.top_field_first;
  parameters.alternate_vertical_scan_flag = vop.alternate_vertical_scan_flag;
  // The parameters hold three bits for each fcode, as the bitstream does, so 7 is the largest.
  parameters.vop_fcode_forward = vop.vop_fcode_forward;
  parameters.vop_fcode_backward = vop.vop_fcode_backward;
}

PicParamsMpeg4Part2 MakePublishedParameters(const ZEVParsedDataMPEG4& record, uint16_t index, References references) {
  // In TRB and TRD the first entry is the distance in frames and the second that in fields. The
  // sprite fields, the short header flag and the status number are not set anywhere and stay 0.
  PicParamsMpeg4Part2 parameters = {.wDecodedPictureIndex = index,
                                    .wForwardRefPictureIndex = references.forward,
                                    .wBackwardRefPictureIndex = references.backward,
                                    .TRB = {record.distances.frameTRB, record.distances.fieldTRB},
                                    .TRD = {record.distances.frameTRD, record.distances.fieldTRD}};
  // The profile takes the upper four bits and the level the lower four: profile 15 with level 5
  // gives 0xF5. The mask keeps a larger level from spilling into the profile.
  parameters.profile_and_level_indication = record.profileAndLevel.profile << 4 | (record.profileAndLevel.level & 0xF);
  FillFromLayer(record.vol, parameters);
  FillFromPlane(record.vop, parameters);
  return parameters;
}

// The second quantisation method has no matrices, and the driver gets flat ones.
QmatrixData MakeMatrices(const ZEVMPEG4Vol& vol) {
  // Equal entries weigh all coefficients alike. The array has no initial values, so the fill must
  // come before its first use.
  std::array<uint8_t, 64> flat;
  flat.fill(16);
  QmatrixData data = {};
  // Index 0 is the intra matrix and index 1 the other. Both are set in either case, so the driver
  // does not see an empty matrix.
  SetMatrix(data, 0, vol.quant_type != 0 ? vol.intra_quant_mat.values : flat);
  SetMatrix(data, 1, vol.quant_type != 0 ? vol.nonintra_quant_mat.values : flat);
  return data;
}

}  // namespace

void ClassifyMpeg4(const Mpeg4Parameters& parameters, ByteSpan bitstream, PictureHistory& history, Picture& picture) {
  // The maker's block does not hold the VOP type, so the bitstream is the one source for it.
  picture.type = TypeOf(bitstream);
  // Without the interlaced flag the picture takes over the structure of the one before it.
  picture.structure = parameters.interlaced ? PictureStructure::TopFirst : history.Previous().structure;
  picture.reorderCount = kAnchorReorderCount;
  history.PlaceByType(picture);
}

ZEV_RESULT Mpeg4Builder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  const auto* record = RecordOf<ZEVParsedDataMPEG4>(input);
  ZEV_CHECK(record != nullptr && record->bitstreamSize <= ZEVParsedDataMPEG4::kBitstreamRoom, ZEV_INVALID_ARG);
  const std::optional<PictureType> type = TypeOf(record->vop.vop_coding_type);
  // This comes before any change to the history, so a refused picture leaves no gap in the order
  // there.
  if (!type) {
    // A sprite VOP, which the pictures after it may predict from.
    if (m_publishedProfile) m_anchors.Lose();
    return ZEV_NOT_IMPLEMENTED;
  }
  picture.type = *type;
  picture.structure = record->vol.interlaced != 0 ? PictureStructure::TopFirst : PictureStructure::Frame;
  picture.reorderCount = kAnchorReorderCount;
  history.PlaceByType(picture);
  // Only the published profile uses the anchors; with the maker's they stay empty. A VOP is a
  // whole frame here, hence no second field.
  if (m_publishedProfile) picture.leftOut = !m_anchors.Admit(PredictionOf(picture.type), /*secondField=*/false);
  return ZEV_OK;
}

ZEV_RESULT Mpeg4Builder::Build(ByteSpan input, const Target& target, BufferLoader& loader) {
  const ZEVParsedDataMPEG4& record = *RecordOf<ZEVParsedDataMPEG4>(input);
  // Points into the record without copying it, and ends the buffer list of either profile.
  const Buffer bitstream = {BufferType::Bitstream, {record.bitstream, record.bitstreamSize}};
  if (!m_publishedProfile) {
    return LoadBuffers(loader,
                       {{BufferType::PictureParameters, BytesOf(MakeMakersParameters(record.vol, target))}, bitstream});
  }
  const auto index = static_cast<uint16_t>(target.index);
  // Naming comes before Move, so that a P-VOP gets the anchor before it and not its own surface.
  const References references = m_anchors.Name(PredictionOf(target.picture.type), /*secondField=*/false);
  // I- and P-VOPs become anchors. A B-VOP is not predicted from, so it must not displace one.
  if (target.picture.type != PictureType::Bidirectional) m_anchors.Move(index);
  // One slice covers the whole bitstream, and its length is in bits.
  const SliceInfo slice = {.dwSliceBitsInBuffer = 8 * record.bitstreamSize};
  return LoadBuffers(loader,
                     {{BufferType::PictureParameters, BytesOf(MakePublishedParameters(record, index, references))},
                      {BufferType::QuantizationMatrix, BytesOf(MakeMatrices(record.vol))},
                      {BufferType::SliceControl, BytesOf(slice)},
                      bitstream},
                     LoadTrace::Direct3D11);
}

}  // namespace zev::dxva
