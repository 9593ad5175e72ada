// The H.265 slice segment header, as far as the picture parameters need it. Plain C++; no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "parsers/h265/nal_unit.h"
#include "parsers/h265/pps.h"
#include "parsers/h265/short_term_set.h"
#include "parsers/h265/sps.h"

namespace zev::h265 {

// The sets that the stream has brought so far, by id.
struct ParameterSets {
  std::array<std::optional<Sps>, kMaxSpsCount> sps;
  std::array<std::optional<Pps>, kMaxPpsCount> pps;
};

// H.265 Table 7-7
enum class SliceType : uint32_t { B = 0, P = 1, I = 2 };

struct LongTermEntry : LongTermPicture {
  bool delta_poc_msb_present_flag;
  int64_t DeltaPocMsbCycleLt;
};

// The two sets together have no more references, and no more in use, than the picture parameters have room for.
struct SliceHeader {
  std::span<const LongTermEntry> LongTermEntries() const { return {longTermEntries.data(), longTermCount}; }

  bool first_slice_segment_in_pic_flag;
  uint32_t slice_pic_parameter_set_id;

  // A dependent segment has the rest from the segment before it.
  SliceType slice_type;
  int32_t slice_pic_order_cnt_lsb;
  ShortTermSet shortTermSet;  // the slice's own, or the one that it picks from the SPS
  std::array<LongTermEntry, kMaxReferences> longTermEntries;
  uint32_t longTermCount;
};

// H.265 7.3.6.1. Nothing for a header that is damaged, names a missing set, or depends on a segment that is not there.
std::optional<SliceHeader> ReadSliceSegmentHeader(ExpGolombReader& reader, const NalUnit& unit,
                                                  const ParameterSets& sets,
                                                  const std::optional<SliceHeader>& previous);

}  // namespace zev::h265
