/*
 * Reads a slice segment header as far as the reference pictures and leaves the rest unread.
 * ReadSliceSegmentHeader finds the PPS and through it the SPS, without which the later fields
 * cannot be parsed, and then either reads an independent header or takes over the previous one.
 * The helpers report bad values through the reader, whose state is checked before a header is
 * given out. Skipped elements still have to be consumed, as the position of all that follows
 * depends on them.
 */
#include "parsers/h265/slice_header.h"

#include <algorithm>

namespace zev::h265 {
namespace {

// One of `count` things, which must be at least one, in as few bits as tell them apart.
uint32_t ReadIndex(ExpGolombReader& reader, size_t count) {
  // For 5 things this reads 3 bits and allows 0 to 4; for a single one it reads no bits.
  const auto last = static_cast<uint32_t>(count - 1);
  return reader.ReadBits(CeilLog2(last + 1), 0, last);
}

ShortTermSet ReadOrPickShortTermSet(ExpGolombReader& reader, const Sps& sps) {
  const bool short_term_ref_pic_set_sps_flag = reader.ReadFlag();
  if (!short_term_ref_pic_set_sps_flag) return ReadShortTermSet(reader, sps.shortTermSets, SetOwner::Slice);
  // ReadIndex cannot choose from nothing, so an SPS without sets gives an empty one.
  if (sps.shortTermSets.empty()) return {};
  return sps.shortTermSets[ReadIndex(reader, sps.shortTermSets.size())];
}

void ReadLongTermEntries(ExpGolombReader& reader, const Sps& sps, SliceHeader& slice) {
  // Short-term and long-term pictures share the same kMaxReferences places.
  const uint32_t room = kMaxReferences - slice.shortTermSet.NumDeltaPocs;
  const auto offered = static_cast<uint32_t>(sps.longTermPictures.size());
  const uint32_t num_long_term_sps = offered > 0 ? reader.ReadUE(0, std::min(offered, room)) : 0;
  slice.longTermCount = num_long_term_sps + reader.ReadUE(0, room - num_long_term_sps);

  int64_t cycle = 0;
  for (uint32_t i = 0; i < slice.longTermCount; ++i) {
    const LongTermPicture picture =
        i < num_long_term_sps ? sps.longTermPictures[ReadIndex(reader, offered)] : ReadLongTermPicture(reader, sps);
    // The cycles add up, among the entries from the SPS and anew among the others (H.265 7.4.7.1).
    if (i == num_long_term_sps) cycle = 0;
    const bool delta_poc_msb_present_flag = reader.ReadFlag();
    // The running sum is stored, not the coded step: steps of 2 and 1 give cycles of 2 and 3. An
    // entry without the flag adds nothing but still carries the sum on.
    if (delta_poc_msb_present_flag) cycle += reader.ReadUE(0, 1u << (32 - sps.OrderCountLsbBits()));
    slice.longTermEntries[i] = {picture, delta_poc_msb_present_flag, cycle};
  }
}

// Counts only the pictures that the current one predicts from, apart for each of the three sets.
// PictureSlots writes into the first unused place of a set without testing for its end, so it
// relies on this limit.
bool UsedReferencesFit(const SliceHeader& slice) {
  uint32_t before = 0;
  uint32_t after = 0;
  uint32_t longTerm = 0;
  for (const auto& entry : slice.shortTermSet.Entries()) (entry.DeltaPoc < 0 ? before : after) += entry.UsedByCurrPic;
  for (const auto& entry : slice.LongTermEntries()) longTerm += entry.UsedByCurrPicLt;
  return std::max({before, after, longTerm}) <= ZEVH265PictureParameters::kMaxSetSize;
}

SliceHeader ReadIndependentPart(ExpGolombReader& reader, const NalUnit& unit, const Sps& sps, const Pps& pps) {
  SliceHeader slice = {};
  reader.SkipBits(pps.num_extra_slice_header_bits);
  slice.slice_type = static_cast<SliceType>(reader.ReadUE(0, 2));
  if (pps.output_flag_present_flag) reader.SkipBits(1);    // pic_output_flag
  if (sps.separate_colour_plane_flag) reader.SkipBits(2);  // colour_plane_id
  // An IDR header has no order count and no reference sets; they stay 0 and empty.
  if (unit.IsIdr()) return slice;

  slice.slice_pic_order_cnt_lsb = static_cast<int32_t>(reader.ReadBits(sps.OrderCountLsbBits()));
  slice.shortTermSet = ReadOrPickShortTermSet(reader, sps);
  if (sps.long_term_ref_pics_present_flag) ReadLongTermEntries(reader, sps, slice);
  if (sps.sps_temporal_mvp_enabled_flag) reader.SkipBits(1);  // slice_temporal_mvp_enabled_flag
  if (!UsedReferencesFit(slice)) reader.Fail();
  return slice;
}

}  // namespace

std::optional<SliceHeader> ReadSliceSegmentHeader(ExpGolombReader& reader, const NalUnit& unit,
                                                  const ParameterSets& sets,
                                                  const std::optional<SliceHeader>& previous) {
  const bool first_slice_segment_in_pic_flag = reader.ReadFlag();
  if (unit.IsIrap()) reader.SkipBits(1);  // no_output_of_prior_pics_flag
  const std::optional<Pps>& pps = sets.pps[reader.ReadUE(0, kMaxPpsCount - 1)];
  if (!pps) return std::nullopt;
  const std::optional<Sps>& sps = sets.sps[pps->pps_seq_parameter_set_id];
  if (!sps || !FitsSps(*pps, *sps)) return std::nullopt;

  bool dependent_slice_segment_flag = false;
  if (!first_slice_segment_in_pic_flag) {
    // The flag is coded only if the PPS allows dependent segments, and a picture's first segment
    // is never one.
    dependent_slice_segment_flag = pps->dependent_slice_segments_enabled_flag && reader.ReadFlag();
    // The address is not kept, but its length depends on the picture: 30 by 17 blocks make 510
    // addresses and take 9 bits.
    ReadIndex(reader, sps->PicWidthInCtbsY() * sps->PicHeightInCtbsY());  // slice_segment_address
  }
  std::optional<SliceHeader> slice =
      dependent_slice_segment_flag ? previous : ReadIndependentPart(reader, unit, *sps, *pps);
  if (!slice || !reader.Ok()) return std::nullopt;
  // A dependent segment starts as a copy of the previous header, so these two fields must be set
  // to its own values.
  slice->first_slice_segment_in_pic_flag = first_slice_segment_in_pic_flag;
  slice->slice_pic_parameter_set_id = pps->pps_pic_parameter_set_id;
  return slice;
}

}  // namespace zev::h265
