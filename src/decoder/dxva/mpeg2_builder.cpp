/*
 * Turns a parsed MPEG-2 or MPEG-1 record into four driver buffers: picture parameters, matrices,
 * slice control and bitstream. Classify runs first for a picture: it checks the record, decides
 * from the history whether a field completes a frame, places the picture and asks the anchors
 * whether its references are there. Build then names the reference surfaces and moves the anchors
 * on, and BuildStandIn decodes the same record a second time into another surface without
 * references. Both read the record without checking it again, so they need an input that Classify
 * has accepted.
 */
#include "decoder/dxva/mpeg2_builder.h"

#include "base/check.h"
#include "base/math.h"
#include "parsers/mpeg2/headers.h"
#include "zev/parsed_data_mpeg2.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

// The largest value of 14 bits, 16383. It makes at most 1024 macroblocks a side, far inside the
// 16-bit fields of the parameters.
constexpr uint32_t kMaxSize = (1 << 14) - 1;

ByteSpan BitstreamOf(const ZEVParsedDataMPEG2& record) { return {record.bitstream, record.bitstreamSize}; }

PictureParameters MakeParameters(const ZEVParsedDataMPEG2& record, bool secondField) {
  // A field holds every other line, so one row of its macroblocks spans 32 lines of the frame. At
  // 1080 lines a frame picture stores 68 - 1 = 67 and a field 34 - 1 = 33.
  const uint32_t frameLinesPerMacroblock = record.picture_structure == ZEV_MPEG2_FRAME ? 16 : 32;
  PictureParameters parameters = FourTwoZeroPicture();
  // Sizes of 0 would wrap to 65535 here; Classify turns them away first.
  parameters.wPicWidthInMBminus1 = static_cast<uint16_t>(CeilDiv(record.width, 16) - 1);
  parameters.wPicHeightInMBminus1 = static_cast<uint16_t>(CeilDiv(record.height, frameLinesPerMacroblock) - 1);
  // The record's value goes to the driver as it is, and StructureOf reads the same byte back. That
  // is why Classify checks its range.
  parameters.bPicStructure = static_cast<uint8_t>(record.picture_structure);
  parameters.bSecondField = secondField;
  // A P picture sets neither this flag nor the next, and TypeOf reads that as Predicted.
  parameters.bPicIntra = record.picture_coding_type == ZEV_MPEG2_PICTURE_I;
  parameters.bPicBackwardPrediction = record.picture_coding_type == ZEV_MPEG2_PICTURE_B;
  parameters.wBitstreamFcodes = record.fCodes;
  parameters.wBitstreamPCEelements = record.codingExtension;
  return parameters;
}

// I and D pictures are intra.
Prediction PredictionOf(ZEV_MPEG2_PICTURE_TYPE type) {
  if (type == ZEV_MPEG2_PICTURE_P) return Prediction::Forward;
  return type == ZEV_MPEG2_PICTURE_B ? Prediction::Both : Prediction::None;
}

QmatrixData MakeMatrices(const ZEVMPEG2Matrices& matrices) {
  QmatrixData data = {};
  for (size_t i = 0; i < matrices.loaded.size(); ++i) {
    // A matrix that the stream did not load stays zeroed in the block.
    if (matrices.loaded[i] != 0) SetMatrix(data, i, matrices.values[i]);
  }
  return data;
}

PictureStructure StructureOf(const PictureParameters& parameters) {
  if (parameters.bPicStructure == kTopFieldPicture) return PictureStructure::TopField;
  if (parameters.bPicStructure == kBottomFieldPicture) return PictureStructure::BottomField;
  // Reached by frame pictures only. The field order counts just for those that are not
  // progressive.
  if ((parameters.wBitstreamPCEelements & kPceProgressiveFrame) != 0) return PictureStructure::Frame;
  const bool topFirst = (parameters.wBitstreamPCEelements & kPceTopFieldFirst) != 0;
  return topFirst ? PictureStructure::TopFirst : PictureStructure::BottomFirst;
}

// Many splitters deliver both fields of a frame as one input, and the parser leaves them in one record.
bool HoldsBothFields(const ZEVParsedDataMPEG2& record) {
  // A frame picture is complete in itself, so its bitstream is not searched.
  return record.picture_structure != ZEV_MPEG2_FRAME && mpeg2::HoldsAnotherPicture(BitstreamOf(record));
}

// The fields of a frame have the same type, or are I and P (ISO/IEC 13818-2, 6.1.1.4.1). By parity alone a stream that
// lost one field would pair the wrong ones ever after.
bool CompletesFrame(const PictureParameters& field, const PictureHistory& history) {
  const PictureType first = history.Previous().type;
  const PictureType second = TypeOf(field);
  return history.AwaitsField(StructureOf(field)) &&
         (first == second || (first == PictureType::Intra && second == PictureType::Predicted));
}

ZEV_RESULT LoadPicture(const ZEVParsedDataMPEG2& record, const PictureParameters& parameters, BufferLoader& loader) {
  // One slice entry spans the whole bitstream, counted in bits: 1000 bytes give 8000. Its other
  // fields stay 0.
  const SliceInfo slice = {.dwSliceBitsInBuffer = 8 * record.bitstreamSize};
  // The matrices are a temporary that lives until this call returns, so the span over them must
  // not be kept beyond it.
  return LoadBuffers(loader, {{BufferType::PictureParameters, BytesOf(parameters)},
                              {BufferType::QuantizationMatrix, BytesOf(MakeMatrices(record.matrices))},
                              {BufferType::SliceControl, BytesOf(slice)},
                              {BufferType::Bitstream, BitstreamOf(record)}});
}

}  // namespace

PictureType TypeOf(const PictureParameters& parameters) {
  if (parameters.bPicIntra != 0) return PictureType::Intra;
  return parameters.bPicBackwardPrediction != 0 ? PictureType::Bidirectional : PictureType::Predicted;
}

// Serves records and buffer packs alike. A second-field flag on a frame picture is ignored, and
// the type and structure must be set before the history places the picture.
void ClassifyMpeg2(const PictureParameters& parameters, PictureHistory& history, Picture& picture) {
  picture.type = TypeOf(parameters);
  picture.structure = StructureOf(parameters);
  picture.secondField = picture.IsField() && parameters.bSecondField != 0;
  picture.reorderCount = kAnchorReorderCount;
  history.PlaceByType(picture);
}

ZEV_RESULT Mpeg2Builder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  const auto* record = RecordOf<ZEVParsedDataMPEG2>(input);
  ZEV_CHECK(record != nullptr && record->bitstreamSize <= ZEVParsedDataMPEG2::kBitstreamRoom, ZEV_INVALID_ARG);
  ZEV_CHECK(record->width > 0 && record->width <= kMaxSize, ZEV_INVALID_ARG);
  ZEV_CHECK(record->height > 0 && record->height <= kMaxSize, ZEV_INVALID_ARG);
  ZEV_CHECK(record->picture_structure >= ZEV_MPEG2_TOP_FIELD && record->picture_structure <= ZEV_MPEG2_FRAME,
            ZEV_INVALID_ARG);

  const bool bothFields = HoldsBothFields(*record);
  PictureParameters parameters = MakeParameters(*record, /*secondField=*/false);
  // The parameters are first made as for a first field, because CompletesFrame reads type and
  // structure from them. A record with both fields is a whole frame and completes nothing.
  parameters.bSecondField = !bothFields && CompletesFrame(parameters, history);
  ClassifyMpeg2(parameters, history, picture);
  // Needs the secondField that ClassifyMpeg2 has just set.
  picture.leftOut = !m_anchors.Admit(PredictionOf(record->picture_coding_type), picture.secondField);
  if (bothFields) {
    // So far the picture has the structure of its first field alone. It becomes an interlaced
    // frame that starts with that field: TopField turns into TopFirst.
    const bool topFirst = picture.structure == PictureStructure::TopField;
    picture.structure = topFirst ? PictureStructure::TopFirst : PictureStructure::BottomFirst;
  }
  return ZEV_OK;
}

bool Mpeg2Builder::WantsStandIn(const Target& target) const { return m_anchors.NeedsStandIn(target.picture); }

ZEV_RESULT Mpeg2Builder::BuildStandIn(ByteSpan input, const Target& /*target*/, int32_t index, BufferLoader& loader) {
  const ZEVParsedDataMPEG2& record = *RecordOf<ZEVParsedDataMPEG2>(input);
  PictureParameters parameters = MakeParameters(record, /*secondField=*/false);
  parameters.wDecodedPictureIndex = static_cast<uint16_t>(index);
  // With no references named, the driver gets a P or B picture to decode without any. The anchors
  // stay as they are; Build hands them this surface as target.standIn.
  parameters.wForwardRefPictureIndex = parameters.wBackwardRefPictureIndex = kNoReference;
  return LoadPicture(record, parameters, loader);
}

ZEV_RESULT Mpeg2Builder::Build(ByteSpan input, const Target& target, BufferLoader& loader) {
  const ZEVParsedDataMPEG2& record = *RecordOf<ZEVParsedDataMPEG2>(input);
  const auto index = static_cast<uint16_t>(target.index);
  // Taken from the classified picture, since the history has moved on and could not answer this
  // again.
  const bool secondField = target.picture.secondField;

  PictureParameters parameters = MakeParameters(record, secondField);
  parameters.wDecodedPictureIndex = index;
  // Must come before Move, or a P frame would find itself among the anchors that it predicts from.
  m_anchors.Name(PredictionOf(record.picture_coding_type), secondField, parameters);
  // Once for each frame, at its first field.
  if (!secondField && record.picture_coding_type != ZEV_MPEG2_PICTURE_B) {
    // B pictures are no references in MPEG-2 and leave the anchors alone.
    m_anchors.Move(index, static_cast<uint16_t>(target.standIn));
  }
  return LoadPicture(record, parameters, loader);
}

}  // namespace zev::dxva
