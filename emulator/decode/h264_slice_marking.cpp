#include "emulator/decode/h264_slice_marking.h"

#include <algorithm>
#include <cstddef>

namespace zev::emulator {
namespace {

enum SliceType { kP, kB, kI, kSP, kSI };

constexpr uint8_t kSliceNalUnit = 1;
constexpr uint8_t kIdrNalUnit = 5;
constexpr uint8_t kSliceExtensionNalUnit = 20;
constexpr size_t kExtensionHeaderSize = 3;  // H.7.3.1.1, after the NAL unit header byte

constexpr uint32_t kEndOfModifications = 3;
constexpr uint32_t kEndOfOperations = 0;
constexpr uint32_t kUnmarkAll = 5;

// Far more entries than a conforming header holds.
constexpr int kMaxEntries = 100;
constexpr uint32_t kMaxReferences = 32;

// Reads the bits of an RBSP from the escaped bytes of its NAL unit. Reading past the end sticks as a failure.
class RbspReader {
 public:
  explicit RbspReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

  [[nodiscard]] bool Ok() const { return !m_failed; }

  uint32_t Bits(int count) {
    uint32_t value = 0;
    while (count-- > 0) value = value << 1 | (NextBit() ? 1 : 0);
    return value;
  }

  bool Flag() { return Bits(1) != 0; }

  // H.264 9.1
  uint32_t UE() {
    int zeros = 0;
    while (Ok() && !NextBit()) {
      if (++zeros > 31) m_failed = true;
    }
    if (!Ok()) return 0;
    return (uint32_t{1} << zeros) - 1 + Bits(zeros);
  }

  void SkipSE() { UE(); }

 private:
  bool NextBit() {
    if (m_bit == 0) {
      // H.264 7.4.1: a 3 after two zeros is there only to keep a start code out of the payload.
      if (m_zeros >= 2 && m_position < m_bytes.size() && m_bytes[m_position] == 3) {
        ++m_position;
        m_zeros = 0;
      }
      if (m_position >= m_bytes.size()) m_failed = true;
      if (m_failed) return false;
      m_byte = m_bytes[m_position++];
      m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
    }
    const bool bit = (m_byte >> (7 - m_bit) & 1) != 0;
    m_bit = (m_bit + 1) % 8;
    return bit;
  }

  std::span<const uint8_t> m_bytes;
  size_t m_position = 0;
  int m_bit = 0;
  uint8_t m_byte = 0;
  int m_zeros = 0;
  bool m_failed = false;
};

std::span<const uint8_t> WithoutStartCode(std::span<const uint8_t> unit) {
  const auto first = std::ranges::find_if(unit, [](uint8_t byte) { return byte != 0; });
  const auto zeros = first - unit.begin();
  if (zeros >= 2 && first != unit.end() && *first == 1) return unit.subspan(zeros + 1);
  return unit;
}

// H.264 7.3.3.1 and H.7.3.3.1.1; the values are not needed, only where the syntax ends.
void SkipListModification(RbspReader& reader) {
  if (!reader.Flag()) return;
  for (int i = 0; i < kMaxEntries && reader.Ok(); ++i) {
    const uint32_t idc = reader.UE();
    if (idc == kEndOfModifications) return;
    reader.UE();
  }
}

// H.264 7.3.3.2
void SkipWeights(RbspReader& reader, bool hasChroma, uint32_t references) {
  for (uint32_t i = 0; i < std::min(references, kMaxReferences); ++i) {
    if (reader.Flag()) {
      reader.SkipSE();
      reader.SkipSE();
    }
    if (hasChroma && reader.Flag()) {
      for (int j = 0; j < 4; ++j) reader.SkipSE();
    }
  }
}

}  // namespace

bool UnmarksAllReferences(const DXVA_PicParams_H264& parameters, std::span<const uint8_t> slice) {
  const std::span<const uint8_t> unit = WithoutStartCode(slice);
  if (unit.empty()) return false;
  const uint8_t nalRefIdc = unit[0] >> 5 & 3;
  const uint8_t nalUnitType = unit[0] & 0x1F;
  const bool isExtension = nalUnitType == kSliceExtensionNalUnit;
  if (nalRefIdc == 0 || (nalUnitType != kSliceNalUnit && nalUnitType != kIdrNalUnit && !isExtension)) return false;
  if (isExtension && unit.size() <= kExtensionHeaderSize) return false;
  // An IDR picture marks its references by flags of its own.
  const bool isIdr = isExtension ? (unit[1] & 0x40) == 0 : nalUnitType == kIdrNalUnit;
  if (isIdr) return false;

  // H.264 7.3.3, up to dec_ref_pic_marking. colour_plane_id is not there: no profile of a DXVA driver has it.
  RbspReader reader(unit.subspan(isExtension ? 1 + kExtensionHeaderSize : 1));
  reader.UE();  // first_mb_in_slice
  const uint32_t sliceType = reader.UE() % 5;
  reader.UE();  // pic_parameter_set_id
  reader.Bits(parameters.log2_max_frame_num_minus4 + 4);
  const bool isField = !parameters.frame_mbs_only_flag && reader.Flag();
  if (isField) reader.Flag();
  if (parameters.pic_order_cnt_type == 0) {
    reader.Bits(parameters.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (parameters.pic_order_present_flag && !isField) reader.SkipSE();
  }
  if (parameters.pic_order_cnt_type == 1 && !parameters.delta_pic_order_always_zero_flag) {
    reader.SkipSE();
    if (parameters.pic_order_present_flag && !isField) reader.SkipSE();
  }
  if (parameters.redundant_pic_cnt_present_flag) reader.UE();
  if (sliceType == kB) reader.Flag();  // direct_spatial_mv_pred_flag
  uint32_t references[2] = {parameters.num_ref_idx_l0_active_minus1 + 1U, parameters.num_ref_idx_l1_active_minus1 + 1U};
  if ((sliceType == kP || sliceType == kSP || sliceType == kB) && reader.Flag()) {
    references[0] = reader.UE() + 1;
    if (sliceType == kB) references[1] = reader.UE() + 1;
  }
  if (sliceType != kI && sliceType != kSI) SkipListModification(reader);
  if (sliceType == kB) SkipListModification(reader);
  const bool isWeighted = (parameters.weighted_pred_flag && (sliceType == kP || sliceType == kSP)) ||
                          (parameters.weighted_bipred_idc == 1 && sliceType == kB);
  if (isWeighted) {
    reader.UE();  // luma_log2_weight_denom
    const bool hasChroma = parameters.chroma_format_idc != 0;
    if (hasChroma) reader.UE();
    SkipWeights(reader, hasChroma, references[0]);
    if (sliceType == kB) SkipWeights(reader, hasChroma, references[1]);
  }

  // H.264 7.3.3.3
  if (!reader.Flag()) return false;  // adaptive_ref_pic_marking_mode_flag
  for (int i = 0; i < kMaxEntries && reader.Ok(); ++i) {
    const uint32_t operation = reader.UE();
    if (operation == kUnmarkAll) return reader.Ok();
    if (operation == kEndOfOperations) return false;
    reader.UE();                      // the operation's first operand
    if (operation == 3) reader.UE();  // long_term_frame_idx after difference_of_pic_nums_minus1
  }
  return false;
}

}  // namespace zev::emulator
