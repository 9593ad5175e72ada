#include "parsers/h264/parser.h"

#include <cstdio>
#include <utility>

#include "base/check.h"
#include "parsers/bitstream/start_codes.h"
#include "parsers/h264/diagnostics.h"
#include "parsers/h264/slice_header.h"

namespace zev::h264 {
namespace {

// More than the longest slice header whose values are all in range.
constexpr size_t kMaxSliceHeaderSize = 2'048;

bool IsParameterSet(NalType type) { return type == NalType::Sps || type == NalType::SubsetSps || type == NalType::Pps; }

bool IsPartition(NalType type) { return type >= NalType::PartitionA && type <= NalType::PartitionC; }

}  // namespace

void Parser::ReadExtraData(ByteSpan extradata) {
  if (!m_converter.ProcessExtradata(extradata)) return;
  ByteSpan rest = m_converter.Header();
  while (const std::optional<NalUnit> unit = ReadAnnexBNalu(rest)) {
    if (IsParameterSet(unit->Type())) HandleParameterSet(*unit);
  }
  // Until a picture says otherwise, the first set gives the stream's size.
  if (const SpsPtr& pSps = m_sets.Sps(0)) {
    m_pActiveSps = nullptr;
    m_lastCrop = CropRect(*pSps);
  }
}

void Parser::SetInput(ByteSpan sample, bool eliminateExcessHeaders) {
  // Both point into the last input, and the conversion may throw.
  m_assembler.FinishPicture();
  m_rest = {};
  m_rest = m_converter.FilterPacket(sample);
  m_eliminateExcessHeaders = eliminateExcessHeaders;
}

ZEV_RESULT Parser::ParsePicture(RecordOutput& output) {
  if (!m_assembler.HasPicture() && !CollectPicture()) return ZEV_OK;
  const bool written = m_isMVC ? WriteRecord<ZEVParsedDataH264MVC>(output) : WriteRecord<ZEVParsedDataH264>(output);
  if (!written) return ZEV_OUT_OF_MEMORY;

  // A buffering period message of the next picture may have activated another set already.
  m_pActiveSps = m_assembler.Sps();
  m_lastCrop = CropRect(*m_pActiveSps);
  m_assembler.FinishPicture();
  return m_rest.empty() ? ZEV_OK : ZEV_REPEAT;
}

template <typename Record>
bool Parser::WriteRecord(RecordOutput& output) {
  Record* pRecord = output.Create<Record>();
  if (pRecord != nullptr) m_assembler.Write(*pRecord);
  return pRecord != nullptr;
}

// Reads on until the assembler holds a whole picture that a record has room for. False at the end of the input.
bool Parser::CollectPicture() {
  m_pActiveSps = nullptr;
  m_baseViewId = 0;
  for (ReadUntilBoundary(); m_assembler.HasPicture(); ReadUntilBoundary()) {
    if (!m_assembler.FitsRecord()) {
      ZEV_TRACE(ZEV_TRACE_ERROR, L"ParseBuffer() - Dropped a picture with too many slices or bytes");
    } else if (AdmitsPicture()) {
      return true;
    }
    m_assembler.FinishPicture();
  }
  return false;
}

bool Parser::AdmitsPicture() {
  m_admission = m_randomAccess.Admit({.slice = m_assembler.LastSlice(),
                                      .isIntra = m_assembler.IsIntra(),
                                      .orderCount = m_assembler.OrderCount(),
                                      .recoveryPoint = m_pictureRecoveryPoint});
  return m_admission != Admission::LeftOut;
}

void Parser::ReadUntilBoundary() {
  for (Boundary boundary = Boundary::None; boundary == Boundary::None;) {
    const ByteSpan fromUnit = m_rest;
    const std::optional<NalUnit> unit = ReadAnnexBNalu(m_rest);
    if (!unit) return;
    boundary = HandleUnit(*unit);
    if (boundary == Boundary::BeforeUnit) m_rest = fromUnit;
  }
}

Parser::Boundary Parser::HandleUnit(const NalUnit& unit) {
  if (!IsPartition(unit.Type())) m_partitionedSliceId.reset();
  switch (unit.Type()) {
    case NalType::Slice:
    case NalType::IdrSlice: return HandleSlice(unit);
    // A decoder of one view would take the other view's pictures for its own.
    case NalType::SliceExtension: return m_isMVC ? HandleSlice(unit) : Boundary::None;
    case NalType::AccessUnitDelimiter:
    case NalType::DependentViewDelimiter: return m_assembler.HasPicture() ? Boundary::AfterUnit : Boundary::None;
    case NalType::Sps:
    case NalType::SubsetSps:
    case NalType::Pps: HandleParameterSet(unit); break;
    case NalType::Sei: HandleSei(unit); break;
    case NalType::Prefix: HandlePrefix(unit); break;
    case NalType::PartitionA: HandlePartitionA(unit); break;
    case NalType::PartitionB:
    case NalType::PartitionC: HandlePartitionBOrC(unit); break;
    case NalType::FillerData:
      std::printf("read_new_slice: Found NALU_TYPE_FILL, len %d\n", static_cast<int>(unit.bytes.size()));
      std::fputs("Skipping these filling bits, proceeding w/ next NALU\n", stdout);
      break;
    default: break;
  }
  return Boundary::None;
}

Parser::Boundary Parser::HandleSlice(NalUnit unit) {
  // Such slice data may be encrypted, and then holds start codes by chance.
  const bool stripHeaders = m_eliminateExcessHeaders && unit.Type() != NalType::SliceExtension;
  if (stripHeaders) {
    unit.bytes = ByteSpan(unit.bytes.data(), m_rest.data() + m_rest.size());
    m_rest = {};
  }

  ExpGolombReader reader = HeaderReader(unit);
  const std::optional<SliceHeader> slice = ReadSliceHeader(reader, unit, m_sets);
  if (!slice) return Boundary::None;
  const std::optional<size_t> headerSize = EscapedSize(unit, static_cast<size_t>((reader.BitPosition() + 7) / 8));
  if (!headerSize) return Boundary::None;
  if (m_assembler.IsEndedBy(*slice)) return Boundary::BeforeUnit;

  if (slice->SliceQPY < 0 || slice->SliceQPY > 51) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"RestOfSliceHeader() slice_qp_delta makes slice_qp_y out of range qp=%d",
              slice->SliceQPY);
  }
  m_pActiveSps = slice->pSps;
  m_lastPpsId = slice->pPps->pic_parameter_set_id;
  // The messages of the picture's access unit come before its first slice.
  if (!m_assembler.HasPicture()) m_pictureRecoveryPoint = std::exchange(m_sei.recoveryPoint, std::nullopt);
  const SliceData data = {.bytes = stripHeaders ? unit.Payload().subspan(*headerSize) : unit.bytes,
                          .nalUnitSize = unit.bytes.size(),
                          .withStartCode = !m_eliminateExcessHeaders};
  m_assembler.StoreSlice(*slice, data, m_sei.timing, slice->view_id.value_or(m_baseViewId));
  return Boundary::None;
}

void Parser::HandleParameterSet(const NalUnit& unit) {
  ExpGolombReader reader(ReadRbsp(unit, m_scratch));
  if (unit.Type() == NalType::Pps) {
    m_sets.HandlePPS(reader);
  } else {
    m_sets.HandleSPS(reader, unit.Type() == NalType::SubsetSps);
  }
}

// The messages come before the slices that would name their set, so the set of the last slice stands in for it.
void Parser::HandleSei(const NalUnit& unit) {
  const PpsPtr& pPps = m_sets.Pps(m_lastPpsId);
  if (const SpsPtr& pSps = m_sets.Sps(pPps ? pPps->seq_parameter_set_id : 0)) m_pActiveSps = pSps;
  InterpretSEIMessage(ReadRbsp(unit, m_scratch), m_sets, m_pActiveSps, m_sei);
}

// A prefix unit holds the header extension that the base view's next slice has no room for.
void Parser::HandlePrefix(const NalUnit& unit) {
  ExpGolombReader reader(unit.Payload());
  if (const std::optional<MvcNalHeader> header = ReadMvcNalUnitHeader(reader)) m_baseViewId = header->view_id;
}

// The decode engines cannot submit data partitions, so these are only checked for losses.
void Parser::HandlePartitionA(const NalUnit& unit) {
  m_partitionedSliceId.reset();
  ExpGolombReader reader = HeaderReader(unit);
  const std::optional<SliceHeader> slice = ReadSliceHeader(reader, unit, m_sets);
  if (!slice) return;
  if (slice->pPps->entropy_coding_mode_flag) {
    ReportStreamError("received data partition with CABAC, this is not allowed");
  }
  m_partitionedSliceId = reader.ReadUE(0, ExpGolombReader::kMaxUE);
}

void Parser::HandlePartitionBOrC(const NalUnit& unit) {
  const bool isB = unit.Type() == NalType::PartitionB;
  if (!m_partitionedSliceId) {
    std::printf("found data partition %c without matching DP A, discarding\n", isB ? 'B' : 'C');
  } else if (HeaderReader(unit).ReadUE(0, ExpGolombReader::kMaxUE) != *m_partitionedSliceId) {
    std::fputs(isB ? "Waning: got a data partition B which does not match DP_A (DP loss!)\n"
                   : "Warning: got a data partition C which does not match DP_A(DP loss!)\n",
               stdout);
  }
}

// Slice data, which is nearly all of a stream, is never unescaped.
ExpGolombReader Parser::HeaderReader(const NalUnit& unit) {
  return ExpGolombReader(RemoveEmulationPrevention(unit.Payload(), m_scratch, kMaxSliceHeaderSize));
}

}  // namespace zev::h264
