/*
 * Turns a parsed WMV3 or VC-1 record into the buffers of one DXVA decode call. Classify comes
 * first: it checks the record, sets type, field and key through ClassifyVc1, and asks m_anchors
 * whether the picture can be decoded. Build then fills the picture parameters, names the
 * references, enters an anchor into m_anchors and loads the buffers. The builders share most
 * helpers, but WMV3 sizes are in macroblocks and VC-1 sizes in pixels. Build does not check the
 * record again, so it needs an input that Classify has accepted.
 */
#include "decoder/dxva/vc1_builder.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/check.h"
#include "base/math.h"
#include "zev/dxva_buffers.h"
#include "zev/parsed_data_vc1.h"

namespace zev::dxva {
namespace {

using Record = ZEVParsedDataVC1;

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

constexpr int32_t kMacroblockSize = 16;
constexpr uint32_t kMaxSliceCount = sizeof(ZEVDXVABufferSet::secondBuffer) / sizeof(SliceInfo);

struct BitField {
  uint32_t value;
  uint32_t width = 1;
};

// The last field ends at bit 0. Each is cut to its width.
uint8_t Pack(std::initializer_list<BitField> fields) {
  uint32_t bits = 0;
  // The mask keeps a value from spilling into the bits of its neighbour. {{1}, {0b0001, 4}, {1},
  // {0}} grows as 1, 0b10001, 0b100011 and 0b1000110, which is 0x46. The widths may add up to 8 at
  // most: the return type drops what lies above bit 7.
  for (const BitField& field : fields) bits = bits << field.width | (field.value & ((1 << field.width) - 1));
  return bits;
}

// Null unless every count in it is safe to use.
const Record* SoundRecordOf(ByteSpan input) {
  const auto* pRecord = RecordOf<Record>(input);
  // fieldIndex later picks an entry of `types`, sliceCount sizes the slice vector, and
  // bitstreamSize is the length read from the record, so all three are bounded here before they
  // are used.
  const bool sound = pRecord != nullptr && pRecord->sliceCount >= 1 && pRecord->sliceCount <= kMaxSliceCount &&
                     pRecord->picture.fieldIndex <= 1 && pRecord->bitstreamSize <= Record::kMaxBitstreamSize;
  return sound ? pRecord : nullptr;
}

ZEV_VC1_PICTURE_TYPE TypeOf(const ZEVVC1Picture& picture) { return picture.types[picture.fieldIndex]; }

bool IsBetweenAnchors(ZEV_VC1_PICTURE_TYPE type) { return type == ZEV_VC1_PICTURE_B || type == ZEV_VC1_PICTURE_BI; }

// A BI picture of the simple and main profiles goes to the driver as an intra one, and of the advanced profile as a B
// picture.
Prediction SimpleMainPrediction(ZEV_VC1_PICTURE_TYPE type) {
  if (type == ZEV_VC1_PICTURE_I || type == ZEV_VC1_PICTURE_BI) return Prediction::None;
  // P and skipped pictures both end up as Forward: a skipped one has no data of its own and
  // repeats the anchor before it.
  return type == ZEV_VC1_PICTURE_B ? Prediction::Both : Prediction::Forward;
}

Prediction AdvancedPrediction(ZEV_VC1_PICTURE_TYPE type) {
  if (type == ZEV_VC1_PICTURE_I) return Prediction::None;
  return IsBetweenAnchors(type) ? Prediction::Both : Prediction::Forward;
}

ZEVSize InMacroblocks(ZEVSize pixels) {
  return {CeilDiv(pixels.width, kMacroblockSize), CeilDiv(pixels.height, kMacroblockSize)};
}

uint16_t CountOf(ZEVSize macroblocks) {
  // The product is taken in 64 bits and capped, because the slice field has 16: 120 x 68 gives
  // 8160, but 256 x 256 would wrap to 0 without the cap.
  return std::min<int64_t>(int64_t{macroblocks.width} * macroblocks.height, UINT16_MAX);
}

// `size` is what the driver will be told, and `room` that of the surfaces in the same unit. A record has no size when
// its stream had no sequence header.
ZEV_RESULT ClassifyRecord(const ZEVVC1Picture& header, ZEVSize size, ZEVSize room, PictureHistory& history,
                          Picture& picture) {
  // The test stands before ClassifyVc1, which moves the keys of the history on: a refused record
  // leaves the history as it was. A zero size must not pass either, since CommonParameters
  // subtracts 1 from it.
  ZEV_CHECK(size.width > 0 && size.height > 0 && size.width <= room.width && size.height <= room.height,
            ZEV_INVALID_RESOLUTION, L"The picture has no size, or one that does not fit the surfaces");
  PictureType type = PictureType::Predicted;
  if (TypeOf(header) == ZEV_VC1_PICTURE_I) type = PictureType::Intra;
  if (IsBetweenAnchors(TypeOf(header))) type = PictureType::Bidirectional;
  Vc1Part part = Vc1Part::Frame;
  if (header.FCM == ZEV_VC1_FIELD_INTERLACE) part = Vc1Part::FirstField;
  // Has to follow the FCM test: a second field is field-interlaced too and would otherwise remain
  // a first one.
  if (header.fieldIndex == 1) part = Vc1Part::SecondField;
  ClassifyVc1(type, part, history, picture);
  return ZEV_OK;
}

uint8_t StructureOf(const ZEVVC1Picture& picture) {
  if (picture.FCM != ZEV_VC1_FIELD_INTERLACE) return kFramePicture;
  // With TFF set, field 0 is the top one and field 1 the bottom one; with TFF clear it is the
  // other way round. The driver gets this real parity, while ClassifyVc1 calls the first field top
  // in either case.
  return (picture.TFF != 0) == (picture.fieldIndex == 0) ? kTopFieldPicture : kBottomFieldPicture;
}

PictureParameters CommonParameters(const ZEVVC1Picture& picture, ZEVSize size, uint16_t index) {
  PictureParameters parameters = FourTwoZeroPicture();
  parameters.wDecodedPictureIndex = index;
  parameters.wForwardRefPictureIndex = kNoReference;
  parameters.wBackwardRefPictureIndex = kNoReference;
  // In the unit of the caller's size: 120 macroblocks give 119, 1920 pixels give 1919.
  parameters.wPicWidthInMBminus1 = size.width - 1;
  parameters.wPicHeightInMBminus1 = size.height - 1;
  parameters.bPicStructure = StructureOf(picture);
  parameters.bSecondField = picture.fieldIndex;
  parameters.bChromaFormat = 1;          // 4:2:0
  parameters.wBitstreamFcodes = 0x0020;  // LUMSCALE: no intensity compensation
  return parameters;
}

// Macroblocks
ZEVSize SizeOf(const ZEVVC1SimpleMainSequence& sequence) { return {sequence.width, sequence.height}; }

// Pixels, which the advanced profile's parameters take in spite of their names.
ZEVSize SizeOf(const ZEVVC1AdvancedSequence& sequence) { return {sequence.MAX_CODED_WIDTH, sequence.MAX_CODED_HEIGHT}; }

// DXVA for WMV and VC-1 gives new meanings to fields that were named for older codecs.
PictureParameters SimpleMainParameters(const Record& record, uint16_t index) {
  const ZEVVC1SimpleMainSequence& sequence = record.sequence.simpleMain;
  const ZEV_VC1_PICTURE_TYPE type = TypeOf(record.picture);
  const bool isB = type == ZEV_VC1_PICTURE_B;

  PictureParameters parameters = CommonParameters(record.picture, SizeOf(sequence), index);
  parameters.wDeblockedPictureIndex = index;
  // Intra to the driver, yet ClassifyRecord places a BI picture between the anchors, and Build
  // does not enter it as one.
  parameters.bPicIntra = type == ZEV_VC1_PICTURE_I || type == ZEV_VC1_PICTURE_BI;
  parameters.bPicBackwardPrediction = isB;
  parameters.bBidirectionalAveragingMode = 0x80;
  parameters.bPicScanFixed = 1;
  parameters.bPicScanMethod = 1;
  parameters.bPicSpatialResid8 = Pack({{sequence.LOOPFILTER},
                                       {sequence.FASTUVMC},
                                       {sequence.EXTENDED_MV},
                                       {sequence.DQUANT, 2},
                                       {sequence.VSTRANSFORM}});
  parameters.bPicOverflowBlocks =
      Pack({{sequence.MULTIRES}, {sequence.SYNCMARKER}, {sequence.RANGE_RED}, {sequence.MAXBFRAMES, 3}});
  parameters.bPicExtrapolation = 1;
  parameters.bPicDeblocked = Pack({{sequence.OVERLAP && !isB}, {0, 6}});
  parameters.bPicDeblockConfined = Pack({{type == ZEV_VC1_PICTURE_I || type == ZEV_VC1_PICTURE_P}, {0, 2}});
  parameters.bPic4MVallowed = !isB || parameters.bPicStructure != kFramePicture;
  parameters.bBitstreamConcealmentMethod = 0x80;
  return parameters;
}

PictureParameters AdvancedParameters(const Record& record, uint16_t index) {
  const ZEVVC1AdvancedSequence& sequence = record.sequence.advanced;
  const ZEVVC1EntryPoint& entry = record.sequence.entryPoint;
  const ZEV_VC1_PICTURE_TYPE type = TypeOf(record.picture);
  // OVERLAP holds for the whole entry point, so pictures coded as interlaced frames have to be
  // taken out one by one.
  const bool overlaps = entry.OVERLAP && record.picture.FCM != ZEV_VC1_FRAME_INTERLACE;

  PictureParameters parameters = CommonParameters(record.picture, SizeOf(sequence), index);
  parameters.bPicIntra = type == ZEV_VC1_PICTURE_I;
  parameters.bPicBackwardPrediction = IsBetweenAnchors(type);
  parameters.bBidirectionalAveragingMode = 0x88;
  parameters.bPicSpatialResid8 = Pack({{entry.PANSCAN_FLAG},
                                       {entry.REFDIST_FLAG},
                                       {entry.LOOPFILTER},
                                       {entry.FASTUVMC},
                                       {entry.EXTENDED_MV},
                                       {entry.DQUANT, 2},
                                       {entry.VSTRANSFORM}});
  parameters.bPicOverflowBlocks = Pack({{entry.QUANTIZER, 2}, {0, 6}});
  parameters.bPicDeblocked = Pack({{overlaps}, {0b0001, 4}, {entry.LOOPFILTER}, {0}});
  parameters.bPicDeblockConfined = Pack({{sequence.POSTPROCFLAG},
                                         {sequence.PULLDOWN},
                                         {sequence.INTERLACE},
                                         {sequence.TFCNTRFLAG},
                                         {sequence.FINTERPFLAG},
                                         {sequence.RESERVED},
                                         {sequence.PSF},
                                         {entry.EXTENDED_DMV}});
  parameters.bPicOBMC =
      Pack({{entry.RANGE_MAPY_FLAG}, {entry.RANGE_MAPY, 3}, {entry.RANGE_MAPUV_FLAG}, {entry.RANGE_MAPUV, 3}});
  parameters.bBitstreamConcealmentMethod = 0x82;
  return parameters;
}

SliceInfo SimpleMainSlice(const Record& record) {
  // A skipped picture announces no slice bits, though LoadPicture still loads the record's
  // bitstream. The macroblock count needs no conversion, since this sequence gives its size in
  // macroblocks.
  const bool skipped = TypeOf(record.picture) == ZEV_VC1_PICTURE_SKIPPED;
  return {.dwSliceBitsInBuffer = skipped ? 0 : 8 * record.bitstreamSize,
          .wNumberMBsInSlice = CountOf(SizeOf(record.sequence.simpleMain)),
          .wQuantizerScaleCode = record.picture.PQUANT};
}

SliceInfo AdvancedSlice(const Record& record) {
  SliceInfo slice = {.dwSliceBitsInBuffer = 8 * record.bitstreamSize};
  if (TypeOf(record.picture) == ZEV_VC1_PICTURE_SKIPPED) {
    slice.wMBbitOffset = 0xFFFF;  // no macroblock data follows the header
    // 1920 x 1080 pixels round up to 120 x 68 macroblocks, so the count is 8160. For other
    // pictures it stays 0.
    slice.wNumberMBsInSlice = CountOf(InMacroblocks(SizeOf(record.sequence.advanced)));
  }
  return slice;
}

ZEV_RESULT LoadPicture(const Record& record, const PictureParameters& parameters, const SliceInfo& slice,
                       BufferLoader& loader) {
  // Each of the sliceCount entries is a copy of the same slice. The vector has to live until
  // LoadBuffers returns.
  const std::vector<SliceInfo> slices(record.sliceCount, slice);
  return LoadBuffers(loader, {{BufferType::PictureParameters, BytesOf(parameters)},
                              {BufferType::SliceControl, BytesOf(slices.data(), slices.size())},
                              {BufferType::Bitstream, {record.bitstream, record.bitstreamSize}}});
}

}  // namespace

void ClassifyVc1(PictureType type, Vc1Part part, PictureHistory& history, Picture& picture) {
  picture.type = type;
  picture.reorderCount = kAnchorReorderCount;
  picture.secondField = part == Vc1Part::SecondField;
  if (picture.secondField) {
    picture.structure = PictureStructure::BottomField;
    // Takes the key from the history's previous picture, so the first field must be the last one
    // remembered.
    history.PlaceSecondField(picture);
  } else {
    if (part == Vc1Part::FirstField) picture.structure = PictureStructure::TopField;
    history.PlaceByType(picture);
  }
}

ZEV_RESULT Wmv3Builder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  const Record* pRecord = SoundRecordOf(input);
  ZEV_CHECK(pRecord != nullptr, ZEV_INVALID_ARG);
  const ZEV_RESULT result = ClassifyRecord(pRecord->picture, SizeOf(pRecord->sequence.simpleMain),
                                           InMacroblocks(m_allocatedSize), history, picture);
  if (result != ZEV_OK) return result;
  // Asked only once the record is accepted. A picture that is not admitted keeps its type and key
  // and is merely marked, so the keys of later pictures still follow on.
  picture.leftOut = !m_anchors.Admit(SimpleMainPrediction(TypeOf(pRecord->picture)), /*secondField=*/false);
  return ZEV_OK;
}

ZEV_RESULT Wmv3Builder::Build(ByteSpan input, const Target& target, BufferLoader& loader) {
  const Record& record = *RecordOf<Record>(input);
  const auto index = static_cast<uint16_t>(target.index);
  const ZEV_VC1_PICTURE_TYPE type = TypeOf(record.picture);

  // WMV3 has no field pictures.
  PictureParameters parameters = SimpleMainParameters(record, index);
  // Name comes before Move: the picture refers to the anchors before it, and after Move it would
  // be among them itself.
  m_anchors.Name(SimpleMainPrediction(type), /*secondField=*/false, parameters);
  if (!IsBetweenAnchors(type)) m_anchors.Move(index);
  return LoadPicture(record, parameters, SimpleMainSlice(record), loader);
}

ZEV_RESULT Vc1Builder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  const Record* pRecord = SoundRecordOf(input);
  ZEV_CHECK(pRecord != nullptr, ZEV_INVALID_ARG);
  const ZEV_RESULT result =
      ClassifyRecord(pRecord->picture, SizeOf(pRecord->sequence.advanced), m_allocatedSize, history, picture);
  if (result != ZEV_OK) return result;
  picture.leftOut = !m_anchors.Admit(AdvancedPrediction(TypeOf(pRecord->picture)), picture.secondField);
  return ZEV_OK;
}

bool Vc1Builder::WantsStandIn(const Target& target) const { return m_anchors.NeedsStandIn(target.picture); }

// Decodes the same record into the surface `index` instead of the target's own. It names no
// references and leaves m_anchors alone; the surface is entered there by Build, which passes
// target.standIn to Move.
ZEV_RESULT Vc1Builder::BuildStandIn(ByteSpan input, const Target& /*target*/, int32_t index, BufferLoader& loader) {
  const Record& record = *RecordOf<Record>(input);
  const PictureParameters parameters = AdvancedParameters(record, static_cast<uint16_t>(index));
  return LoadPicture(record, parameters, AdvancedSlice(record), loader);
}

ZEV_RESULT Vc1Builder::Build(ByteSpan input, const Target& target, BufferLoader& loader) {
  const Record& record = *RecordOf<Record>(input);
  const auto index = static_cast<uint16_t>(target.index);
  const bool secondField = target.picture.secondField;
  const ZEV_VC1_PICTURE_TYPE type = TypeOf(record.picture);

  PictureParameters parameters = AdvancedParameters(record, index);
  // For the second field of an anchor frame, m_anchors already holds the frame itself, entered by
  // Build at the first field; secondField tells Name so.
  m_anchors.Name(AdvancedPrediction(type), secondField, parameters);
  // Once for each frame, at its first field; the fields of a frame are both anchors or neither.
  if (!secondField && !IsBetweenAnchors(type)) m_anchors.Move(index, static_cast<uint16_t>(target.standIn));
  return LoadPicture(record, parameters, AdvancedSlice(record), loader);
}

}  // namespace zev::dxva
