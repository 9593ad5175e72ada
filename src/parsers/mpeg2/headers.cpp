/*
 * Reads MPEG-2 video headers into one Headers object that carries values from unit to unit. A
 * sequence header sets the low size bits and resets the matrices; extensions then add the high
 * size bits, replace matrices or bring the picture coding fields. MPEG-1 has no extensions, so
 * InferMpeg1Coding derives some of those fields from the picture header instead. The read
 * functions return no status, so a failed read shows only in the reader.
 */
#include "parsers/mpeg2/headers.h"

#include <array>
#include <cstdio>

#include "base/check.h"
#include "parsers/bitstream/mpeg_unit.h"

namespace zev::mpeg2 {
namespace {

// extension_start_code_identifier, Table 6-2.
enum class Extension : uint32_t {
  Sequence = 1,
  SequenceDisplay = 2,
  QuantMatrix = 3,
  Copyright = 4,
  SequenceScalable = 5,
  PictureDisplay = 7,
  PictureCoding = 8,
  PictureSpatialScalable = 9,
  PictureTemporalScalable = 10,
};

constexpr uint32_t kSizeValueBits = 12;

// Indices into both arrays of ZEVMPEG2Matrices; DefaultMatrices lists its values in this order.
constexpr size_t kIntra = 0;
constexpr size_t kNonIntra = 1;
constexpr size_t kChromaIntra = 2;
constexpr size_t kChromaNonIntra = 3;

// 6.3.11
constexpr std::array<uint8_t, 64> kDefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};
constexpr uint8_t kDefaultNonIntraWeight = 16;

// A load flag and, when it is set, the matrix.
bool ReadMatrix(BitParser& reader, ZEVMPEG2Matrices& matrices, size_t which) {
  // With a clear flag the weights stay as they were, be they defaults or from an earlier header.
  matrices.loaded[which] = reader.GetFlag();
  if (!matrices.loaded[which]) return false;
  for (uint8_t& weight : matrices.values[which]) weight = reader.ReadByte();
  return true;
}

// A luminance matrix serves chrominance too, until that gets its own (6.3.11).
void ReadLuminanceMatrices(BitParser& reader, ZEVMPEG2Matrices& matrices) {
  if (ReadMatrix(reader, matrices, kIntra)) matrices.values[kChromaIntra] = matrices.values[kIntra];
  if (ReadMatrix(reader, matrices, kNonIntra)) matrices.values[kChromaNonIntra] = matrices.values[kNonIntra];
}

ZEVMPEG2Matrices DefaultMatrices() {
  std::array<uint8_t, 64> flat;
  flat.fill(kDefaultNonIntraWeight);
  return {.loaded = {}, .values = {kDefaultIntraMatrix, flat, kDefaultIntraMatrix, flat}};
}

// 6.2.2.3
void ReadSequenceExtension(BitParser& reader, Headers& headers) {
  headers.isMPEG2 = true;
  reader.SkipBits(8 + 1 + 2);  // profile_and_level_indication, progressive_sequence, chroma_format
  // The extension has the two bits above the header's 12: 7680 arrives as 3584 and 1, and 1 << 12
  // | 3584 restores it. The remainder drops high bits already added, so a repeated extension does
  // not mix old and new.
  for (uint32_t* pSize : {&headers.horizontal_size, &headers.vertical_size}) {
    *pSize = reader.GetBits(2) << kSizeValueBits | *pSize % (1 << kSizeValueBits);
  }
}

// 6.2.3.2
void ReadQuantMatrixExtension(BitParser& reader, ZEVMPEG2Matrices& matrices) {
  // Luminance goes first, because loading it overwrites the chrominance matrices that the next two
  // reads may replace.
  ReadLuminanceMatrices(reader, matrices);
  ReadMatrix(reader, matrices, kChromaIntra);
  ReadMatrix(reader, matrices, kChromaNonIntra);
}

// 6.2.3.1
void ReadPictureCodingExtension(BitParser& reader, PictureCoding& coding) {
  // Forward then backward, and within each horizontal then vertical; InferMpeg1Coding fills the
  // same layout.
  for (auto& direction : coding.f_code) {
    for (uint32_t& f_code : direction) f_code = reader.GetBits(4);
  }
  coding.intra_dc_precision = reader.GetBits(2);
  // The bounds are there for the code 0, which the standard reserves.
  coding.picture_structure =
      static_cast<ZEV_MPEG2_PICTURE_STRUCTURE>(reader.GetBits(2, ZEV_MPEG2_TOP_FIELD, ZEV_MPEG2_FRAME));
  coding.top_field_first = reader.GetFlag();
  coding.frame_pred_frame_dct = reader.GetFlag();
  coding.concealment_motion_vectors = reader.GetFlag();
  coding.q_scale_type = reader.GetFlag();
  coding.intra_vlc_format = reader.GetFlag();
  coding.alternate_scan = reader.GetFlag();
  coding.repeat_first_field = reader.GetFlag();
  coding.chroma_420_type = reader.GetFlag();
  coding.progressive_frame = reader.GetFlag();
}

bool HasBackwardVectors(const Headers& headers) { return headers.picture_coding_type == ZEV_MPEG2_PICTURE_B; }

bool HasForwardVectors(const Headers& headers) {
  return headers.picture_coding_type == ZEV_MPEG2_PICTURE_P || HasBackwardVectors(headers);
}

}  // namespace

// 6.2.2.1
void ReadSequenceHeader(BitParser& reader, Headers& headers) {
  headers.horizontal_size = reader.GetBits(kSizeValueBits);
  headers.vertical_size = reader.GetBits(kSizeValueBits);
  reader.SkipBits(4 + 4 + 18 + 1 + 10 + 1);  // aspect_ratio_information to constrained_parameters_flag
  // Defaults come first, so no matrix of an earlier sequence outlives a new header that loads
  // none.
  headers.matrices = DefaultMatrices();
  ReadLuminanceMatrices(reader, headers.matrices);
  // InferMpeg1Coding does not touch these two, so without a picture coding extension they keep the
  // values set here.
  headers.coding.q_scale_type = false;
  headers.coding.alternate_scan = false;
}

// 6.2.2.6
void ReadGroupOfPicturesHeader(BitParser& reader, Headers& headers) {
  reader.SkipBits(1 + 5 + 6 + 1 + 6 + 6);  // drop_frame_flag to time_code_pictures
  headers.closed_gop = reader.GetFlag();
}

// 6.2.3
void ReadPictureHeader(BitParser& reader, Headers& headers) {
  reader.SkipBits(10);  // temporal_reference
  headers.picture_coding_type = static_cast<ZEV_MPEG2_PICTURE_TYPE>(reader.GetBits(3));
  reader.SkipBits(16);  // vbv_delay
  // Depends on the type just read. P has the forward code, B has both, and for other types the old
  // codes stay. They matter for MPEG-1 only, since MPEG-2 codes its ranges in the picture coding
  // extension.
  if (HasForwardVectors(headers)) {
    reader.SkipBits(1);  // full_pel_forward_vector
    headers.forward_f_code = reader.GetBits(3);
  }
  if (HasBackwardVectors(headers)) {
    reader.SkipBits(1);  // full_pel_backward_vector
    headers.backward_f_code = reader.GetBits(3);
  }
}

void ReadExtension(BitParser& reader, Headers& headers) {
  const uint32_t identifier = reader.GetBits(4);
  // Without this, a unit cut off within the identifier could be taken for some extension or
  // reported as reserved.
  if (!reader.Ok()) return;
  switch (static_cast<Extension>(identifier)) {
    case Extension::Sequence: return ReadSequenceExtension(reader, headers);
    case Extension::QuantMatrix: return ReadQuantMatrixExtension(reader, headers.matrices);
    case Extension::PictureCoding: return ReadPictureCodingExtension(reader, headers.coding);
    case Extension::SequenceDisplay:
    case Extension::Copyright:
    case Extension::SequenceScalable:
    case Extension::PictureDisplay:
    case Extension::PictureSpatialScalable: return;  // nothing in them reaches the driver
    case Extension::PictureTemporalScalable: return ZEV_REPORT(Condition, 0, L"false");
  }
  // Reached by identifiers without an enumerator: 0, 6 and 11 to 15.
  std::fprintf(stderr, "RESERVED_MPEG2 extension start code ID %u\n", identifier);
}

// Walks from unit to unit and stops at the first picture start code. Data without any unit gives
// false.
bool HoldsAnotherPicture(ByteSpan slices) {
  std::optional<MpegUnit> unit = MpegUnit::Find(slices);
  while (unit && unit->Code() != kPictureStartCode) unit = unit->Next();
  return unit.has_value();
}

// Call it after ReadPictureHeader, which supplies the type and the codes. MPEG-1 has progressive
// frames only, and one code per direction for both components: a forward code of 3 makes f_code[0]
// 3 and 3. Directions that the type does not use keep their old codes.
void InferMpeg1Coding(Headers& headers) {
  PictureCoding& coding = headers.coding;
  coding.picture_structure = ZEV_MPEG2_FRAME;
  coding.frame_pred_frame_dct = true;
  coding.progressive_frame = true;
  if (HasForwardVectors(headers)) coding.f_code[0][0] = coding.f_code[0][1] = headers.forward_f_code;
  if (HasBackwardVectors(headers)) coding.f_code[1][0] = coding.f_code[1][1] = headers.backward_f_code;
}

}  // namespace zev::mpeg2
