/*
 * Walks the start codes of an input, gathers its headers in m_headers and builds at most one
 * record. ParsePicture runs the steps in order: ParseHeaders reads up to the first picture's
 * slices, AdmitsPicture asks m_anchors whether the picture can be decoded, and BuildParsedData
 * packs the headers and copies the bytes. m_headers and m_anchors outlive the call, so a picture
 * can rely on headers from earlier inputs. Flush resets only the anchors; the headers stay in
 * force.
 */
#include "parsers/mpeg2/parser.h"

#include <cstring>

#include "base/check.h"
#include "parsers/bitstream/stream_error.h"

namespace zev::mpeg2 {
namespace {

bool IsHeader(uint8_t code) {
  return code == kSequenceHeaderCode || code == kGroupStartCode || code == kPictureStartCode;
}

// Neither code ends a picture's headers; ParseHeaders counts such a unit to the header before it.
bool IsExtensionOrUserData(uint8_t code) { return code == kExtensionStartCode || code == kUserDataStartCode; }

// Four bits for each code, forward horizontal on top. Forward codes 3 and 2 with backward codes 15
// and 15 give 0x32FF.
uint16_t PackFCodes(const PictureCoding& c) {
  return static_cast<uint16_t>(c.f_code[0][0] << 12 | c.f_code[0][1] << 8 | c.f_code[1][0] << 4 | c.f_code[1][1]);
}

// Fills the word from the top bit down and leaves the lowest three bits 0. An intra_dc_precision
// of 1 with top_field_first and progressive_frame set contributes 0x4000 + 0x0800 + 0x0008 =
// 0x4808.
uint16_t PackCodingExtension(const PictureCoding& c) {
  return static_cast<uint16_t>(c.intra_dc_precision << 14 | c.picture_structure << 12 | c.top_field_first << 11 |
                               c.frame_pred_frame_dct << 10 | c.concealment_motion_vectors << 9 | c.q_scale_type << 8 |
                               c.intra_vlc_format << 7 | c.alternate_scan << 6 | c.repeat_first_field << 5 |
                               c.chroma_420_type << 4 | c.progressive_frame << 3);
}

}  // namespace

ZEV_RESULT Parser::ParsePicture(ByteSpan input, RecordOutput& output) {
  if (input.empty()) ReportEmptyInput();
  const std::optional<Slices> slices = ParseHeaders(input);
  if (!slices) return ZEV_OK;
  // The driver reads the headers of an MPEG-1 picture itself.
  const ByteSpan bitstream = m_headers.isMPEG2 ? slices->bytes : input;
  // The test for empty bytes comes first, so an MPEG-2 picture header with nothing behind it does
  // not reach the anchor count.
  if (bitstream.empty() || (slices->hasPicture && !AdmitsPicture(slices->bytes))) return ZEV_OK;
  return BuildParsedData(bitstream, output);
}

void Parser::Flush() { m_anchors.Reset(); }

ZEVSize Parser::GetSize() const {
  return {static_cast<int32_t>(m_headers.horizontal_size), static_cast<int32_t>(m_headers.vertical_size)};
}

// Nothing when a header is damaged.
std::optional<Parser::Slices> Parser::ParseHeaders(ByteSpan input) {
  bool inPicture = false;
  bool inHeader = false;  // an extension counts only behind a header
  for (std::optional<MpegUnit> unit = MpegUnit::Find(input); unit; unit = unit->Next()) {
    if (!IsExtensionOrUserData(unit->Code())) {
      // The first unit behind the picture header that is neither extension nor user data starts
      // the slices. With the codes B3, B5, 00, B5, 01 the headers end at 01, and the tail begins
      // with that unit's start code.
      if (inPicture) return Slices{true, unit->Tail()};
      inPicture = unit->Code() == kPictureStartCode;
      // Any other code clears this, so extensions behind it are passed over.
      inHeader = IsHeader(unit->Code());
    }
    if (inHeader && !ReadHeader(*unit)) return std::nullopt;
  }
  return Slices{inPicture, {}};
}

bool Parser::ReadHeader(const MpegUnit& unit) {
  BitParser reader(unit.Payload());
  // Works on a copy, so that a header that breaks off halfway leaves m_headers as it was.
  Headers headers = m_headers;
  switch (unit.Code()) {
    case kSequenceHeaderCode: ReadSequenceHeader(reader, headers); break;
    case kGroupStartCode: ReadGroupOfPicturesHeader(reader, headers); break;
    case kPictureStartCode: ReadPictureHeader(reader, headers); break;
    case kExtensionStartCode: ReadExtension(reader, headers); break;
    default: break;
  }
  ZEV_CHECK(reader.Ok(), false, L"Damaged header behind start code 0x%02X", unit.Code());
  m_headers = headers;
  // A closed GOP's leading B pictures predict backward only (ISO/IEC 13818-2, 6.3.8).
  if (unit.Code() == kGroupStartCode) m_anchors.StartGroup(m_headers.closed_gop);
  return true;
}

// Only a picture that the decoder can decode counts as an anchor. One before the first sequence header has no size,
// and the decoder passes it over. A field is half of its frame, unless the input holds the other one as well, as many
// splitters deliver them.
bool Parser::AdmitsPicture(ByteSpan slices) {
  using Picture = AnchorCount::Picture;
  if (m_headers.horizontal_size == 0 || m_headers.vertical_size == 0) {
    ZEV_TRACE(ZEV_TRACE_INFO, L"Left out a picture before the first sequence header");
    return false;
  }
  const bool intra = m_headers.picture_coding_type == ZEV_MPEG2_PICTURE_I;
  switch (m_headers.picture_coding_type) {
    case ZEV_MPEG2_PICTURE_B: return m_anchors.Admits(Picture::Bidirectional, kTraceScope);
    case ZEV_MPEG2_PICTURE_I:
    case ZEV_MPEG2_PICTURE_P: {
      // InferMpeg1Coding runs only later, in BuildParsedData, so picture_structure says nothing
      // about an MPEG-1 picture here.
      const bool isField = m_headers.isMPEG2 && m_headers.coding.picture_structure != ZEV_MPEG2_FRAME;
      // The slices are searched for a second picture only while an anchor is still lacking.
      const bool halfFrame = isField && m_anchors.LacksAnAnchor() && !HoldsAnotherPicture(slices);
      const Picture frame = intra ? Picture::Intra : Picture::Predicted;
      const Picture field = intra ? Picture::IntraField : Picture::PredictedField;
      return m_anchors.Admits(halfFrame ? field : frame, kTraceScope);
    }
    default: return m_anchors.Admits(Picture::Still, kTraceScope);  // the D pictures of MPEG-1
  }
}

ZEV_RESULT Parser::BuildParsedData(ByteSpan bitstream, RecordOutput& output) {
  // Checked before Create, so that a picture that is too large leaves no unfilled record in the
  // output.
  ZEV_CHECK(bitstream.size() <= ZEVParsedDataMPEG2::kBitstreamRoom, ZEV_INVALID_ARG);
  auto* pRecord = output.Create<ZEVParsedDataMPEG2>();
  if (pRecord == nullptr) return ZEV_OUT_OF_MEMORY;

  // Has to come before the two Pack calls and picture_structure, which read what it fills in.
  if (!m_headers.isMPEG2) InferMpeg1Coding(m_headers);
  // Counts records, not pictures: one that was left out or found no room takes no number.
  pRecord->pictureNumber = m_pictureCount++;
  pRecord->width = m_headers.horizontal_size;
  pRecord->height = m_headers.vertical_size;
  pRecord->picture_structure = m_headers.coding.picture_structure;
  pRecord->picture_coding_type = m_headers.picture_coding_type;
  pRecord->fCodes = PackFCodes(m_headers.coding);
  pRecord->codingExtension = PackCodingExtension(m_headers.coding);
  pRecord->matrices = m_headers.matrices;
  std::memcpy(pRecord->bitstream, bitstream.data(), bitstream.size());
  pRecord->bitstreamSize = static_cast<uint32_t>(bitstream.size());
  pRecord->isMPEG2 = m_headers.isMPEG2;
  return ZEV_OK;
}

}  // namespace zev::mpeg2
