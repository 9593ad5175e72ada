/*
 * Cuts an Annex B stream into NAL units and turns a unit's payload into RBSP. ReadAnnexBNalu moves
 * the caller's span forward, and the other functions work on the unit it returns or on a reader
 * over its payload. Failure shows as an empty result.
 */
#include "parsers/h264/nal_unit.h"

#include <cstdio>

#include "parsers/bitstream/start_codes.h"
#include "parsers/h264/diagnostics.h"

namespace zev::h264 {

std::optional<NalUnit> ReadAnnexBNalu(ByteSpan& rest) {
  while (!rest.empty()) {
    const std::optional<ByteSpan> taken = TakeStartCodedUnit(rest);
    if (!taken) {
      ReportStreamError("Error while getting the NALU in annexb, exit\n");
      break;
    }
    // A unit of nothing but zeros ends up empty and is passed over, since NalUnit::Type reads
    // bytes[0] unchecked.
    const ByteSpan bytes = TrimTrailingZeros(*taken);
    if (bytes.empty()) continue;
    if ((bytes[0] & 0x80) != 0) std::fputs("Found NALU with forbidden_bit set, bit error?\n", stderr);
    return NalUnit{bytes};
  }
  return std::nullopt;
}

ByteSpan ReadRbsp(const NalUnit& unit, std::vector<uint8_t>& scratch) {
  const ByteSpan rbsp = RemoveEmulationPrevention(unit.Payload(), scratch);
  // Equal sizes mean that nothing was taken out, so only a payload with escapes needs the check
  // below.
  if (rbsp.size() == unit.Payload().size()) return rbsp;
  if (TrimTrailingZeros(rbsp).empty()) std::fputs(" Panic: All zero data sequence in RBSP \n", stdout);
  return EscapedSize(unit, rbsp.size()) ? rbsp : ByteSpan();
}

std::optional<size_t> EscapedSize(const NalUnit& unit, size_t rbspSize) {
  const std::optional<size_t> size = zev::EscapedSize(unit.Payload(), rbspSize);
  if (!size) ReportStreamError(kInvalidEmulationPrevention);
  return size;
}

std::optional<MvcNalHeader> ReadMvcNalUnitHeader(ExpGolombReader& reader) {
  if (reader.ReadFlag()) return std::nullopt;  // svc_extension_flag
  MvcNalHeader header;
  header.non_idr_flag = reader.ReadFlag();
  reader.SkipBits(6);  // priority_id
  header.view_id = reader.ReadBits(10);
  // These are 3 + 1 + 1 + 1 bits, which complete the 24 bits of the extension.
  reader.SkipBits(6);  // temporal_id, anchor_pic_flag, inter_view_flag, reserved_one_bit
  if (!reader.Ok()) return std::nullopt;
  return header;
}

}  // namespace zev::h264
