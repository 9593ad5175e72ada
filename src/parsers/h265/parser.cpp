#include "parsers/h265/parser.h"

#include <algorithm>
#include <utility>

#include "base/check.h"
#include "parsers/bitstream/start_codes.h"
#include "parsers/bitstream/stream_error.h"
#include "parsers/h265/configuration.h"
#include "parsers/h265/picture_parameters.h"

namespace zev::h265 {
namespace {

// More than is read of the longest slice segment header whose values are all in range.
constexpr size_t kMaxSliceHeaderSize = 512;

// The other layers reuse the base layer's ids and order counts, and are none of this decoder's business.
std::optional<NalUnit> BaseLayerUnit(ByteSpan bytes) {
  if (bytes.size() < NalUnit::kHeaderSize || NalUnit{bytes}.LayerId() != 0) return std::nullopt;
  return NalUnit{bytes};
}

bool GoesToDriver(const NalUnit& unit) {
  return !unit.IsBetween(NalType::Vps, NalType::AccessUnitDelimiter) &&
         !unit.IsBetween(NalType::PrefixSei, NalType::SuffixSei);
}

// Runs `read` over the unit's RBSP, or over its first `limit` bytes. Nothing when that finds the unit damaged.
template <typename Read>
auto ReadSyntax(const NalUnit& unit, std::vector<uint8_t>& scratch, Read read, size_t limit = SIZE_MAX) {
  const ByteSpan payload = TrimTrailingZeros(unit.Payload());
  ExpGolombReader reader(RemoveEmulationPrevention(payload, scratch, limit));
  auto syntax = read(reader);
  if (!EscapedSize(payload, static_cast<size_t>((reader.BitPosition() + 7) / 8))) {
    ReportStreamError(L"h265_parser_util_fast", kInvalidEmulationPrevention);
    syntax.reset();
  }
  if (!syntax) ZEV_TRACE(ZEV_TRACE_WARNING, L"Dropped an unusable NAL unit of type %d", static_cast<int>(unit.Type()));
  return syntax;
}

}  // namespace

void Parser::ReadExtraData(ByteSpan extradata) {
  const std::optional<Configuration> configuration = ReadConfiguration(extradata);
  if (!configuration) return;
  m_lengthSize = configuration->lengthSize;
  for (const ByteSpan bytes : configuration->units) {
    if (const std::optional<NalUnit> unit = BaseLayerUnit(bytes)) HandleParameterSet(*unit);
  }
}

ZEV_RESULT Parser::ParseAccessUnit(ByteSpan sample, RecordOutput& output) {
  if (sample.empty()) return ZEV_FAIL;
  AccessUnit accessUnit;
  while (const std::optional<ByteSpan> bytes =
             m_lengthSize != 0 ? TakeLengthPrefixedUnit(sample, m_lengthSize) : TakeStartCodedUnit(sample)) {
    if (const std::optional<NalUnit> unit = BaseLayerUnit(*bytes)) HandleNalu(*unit, accessUnit);
  }
  return accessUnit.hasSlice ? CreateOutputData(accessUnit, output) : ZEV_OK;
}

// The parameter sets stay: a stream need not repeat them at every random access point.
void Parser::Flush() {
  m_previousSlice.reset();
  m_pictureLsb.reset();
  m_isPictureLeftOut = false;
  m_order = {};
  m_slots = {};
}

int32_t Parser::GetDPBSize() const {
  const std::optional<Sps>& sps = m_sets.sps[m_activeSpsId];
  return 1 + (sps ? static_cast<int32_t>(sps->sps_max_dec_pic_buffering_minus1.back()) : 0);
}

void Parser::HandleNalu(const NalUnit& unit, AccessUnit& accessUnit) {
  if (unit.IsSliceSegment()) {
    if (accessUnit.isWhole) return;
    const Segment segment = HandleSliceSegment(unit, accessUnit.hasSlice);
    if (segment == Segment::Dropped) return;
    if (segment == Segment::OfAnotherPicture) {
      ZEV_TRACE(ZEV_TRACE_WARNING,
                L"ParseBuffer() - Left out a second picture of one input, from its segment of type %d",
                static_cast<int>(unit.Type()));
      accessUnit.isWhole = true;
      return;
    }
    accessUnit.hasSlice = true;
  } else if (unit.IsBetween(NalType::EndOfSequence, NalType::EndOfBitstream)) {
    m_order.EndSequence();
  } else {
    HandleParameterSet(unit);
  }

  if (!GoesToDriver(unit) || accessUnit.isWhole) return;
  accessUnit.size += kStartCodePrefixSize + unit.bytes.size();
  if (accessUnit.size <= ZEVParsedDataH265::kMaxBitstreamSize) accessUnit.units.push_back(unit.bytes);
}

// A damaged set never replaces a good one. Nothing needs the video parameter set.
void Parser::HandleParameterSet(const NalUnit& unit) {
  if (unit.Type() == NalType::Sps) {
    if (const std::optional<Sps> sps = ReadSyntax(unit, m_scratch, ReadSPS)) {
      m_sets.sps[sps->sps_seq_parameter_set_id] = sps;
    }
  } else if (unit.Type() == NalType::Pps) {
    if (const std::optional<Pps> pps = ReadSyntax(unit, m_scratch, ReadPPS)) {
      m_sets.pps[pps->pps_pic_parameter_set_id] = pps;
    }
  }
}

// `hasPicture` tells whether an earlier segment of the input began a picture. A record describes one picture, and the
// first stands: a segment of another one leaves every state as it was.
Parser::Segment Parser::HandleSliceSegment(const NalUnit& unit, bool hasPicture) {
  // Slice data, which is nearly all of a stream, is never unescaped.
  const auto readHeader = [&](ExpGolombReader& reader) {
    return ReadSliceSegmentHeader(reader, unit, m_sets, m_previousSlice);
  };
  const std::optional<SliceHeader> slice = ReadSyntax(unit, m_scratch, readHeader, kMaxSliceHeaderSize);
  // A picture whose first segment is lost must not be decoded over the picture before it.
  const bool beginsPicture =
      slice && (slice->first_slice_segment_in_pic_flag || slice->slice_pic_order_cnt_lsb != m_pictureLsb);
  if (beginsPicture && hasPicture) return Segment::OfAnotherPicture;

  m_previousSlice = slice;
  if (!slice) return Segment::Dropped;
  const SliceHeader& header = *slice;
  const Pps& pps = *m_sets.pps[header.slice_pic_parameter_set_id];
  const Sps& sps = *m_sets.sps[pps.pps_seq_parameter_set_id];
  if (beginsPicture) m_isPictureLeftOut = !StartPicture(unit, header, sps);
  if (m_isPictureLeftOut) return Segment::Dropped;
  FillPictureParameters(sps, pps, unit, header, m_parameters);
  if (sps.scalingLists) m_matrices = pps.scalingLists.value_or(*sps.scalingLists);
  m_activeSpsId = sps.sps_seq_parameter_set_id;
  m_crop = sps.conformanceWindow;
  return Segment::OfThisPicture;
}

// The order count goes on through a picture that is left out, as a later picture's counts depend on it.
bool Parser::StartPicture(const NalUnit& unit, const SliceHeader& slice, const Sps& sps) {
  m_pictureLsb = slice.slice_pic_order_cnt_lsb;
  const bool startsSequence = m_order.StartsSequence(unit);
  const int32_t orderCount = m_order.Advance(unit, slice.slice_pic_order_cnt_lsb, sps.MaxPicOrderCntLsb());
  const PictureSlots::NewPicture picture = {orderCount, sps.MaxPicOrderCntLsb(), startsSequence};
  if (IsLeftOut(unit, slice, picture)) return false;
  m_slots.AllocatePictureSlot(picture, slice, m_parameters);
  return true;
}

// A driver decodes a picture whose reference it never had into garbage, and later pictures from that. A left-out
// picture takes no slot, so a picture that predicts from it is left out in turn.
bool Parser::IsLeftOut(const NalUnit& unit, const SliceHeader& slice, const PictureSlots::NewPicture& picture) const {
  if (m_order.IsUndecodable(unit)) {
    ZEV_TRACE(ZEV_TRACE_INFO,
              L"ParseBuffer() - Left out a RASL picture of order count %d: it predicts from pictures before its IRAP "
              L"picture, which were never decoded",
              picture.PicOrderCntVal);
    return true;
  }
  if (m_order.IsBeforeFirstIrap() && !m_slots.HoldsEveryUsedReference(picture, slice)) {
    ZEV_TRACE(ZEV_TRACE_INFO,
              L"ParseBuffer() - Left out a picture of order count %d before the first IRAP picture: it predicts from "
              L"a picture that was never decoded",
              picture.PicOrderCntVal);
    return true;
  }
  return false;
}

ZEV_RESULT Parser::CreateOutputData(const AccessUnit& accessUnit, RecordOutput& output) const {
  if (accessUnit.size > ZEVParsedDataH265::kMaxBitstreamSize) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"ParseBuffer() - Dropped a picture with too many bytes");
    return ZEV_OK;
  }
  auto* pRecord = output.Create<ZEVParsedDataH265>();
  if (pRecord == nullptr) return ZEV_OUT_OF_MEMORY;

  uint8_t* pNext = pRecord->bitstream;
  for (const ByteSpan unit : accessUnit.units) {
    pNext = std::copy_n(kStartCodePrefix, kStartCodePrefixSize, pNext);
    pNext = std::copy_n(unit.data(), unit.size(), pNext);
  }
  pRecord->bitstreamSize = static_cast<uint32_t>(accessUnit.size);
  pRecord->pictureParameters = m_parameters;
  pRecord->matrices = m_matrices;
  return ZEV_OK;
}

}  // namespace zev::h265
