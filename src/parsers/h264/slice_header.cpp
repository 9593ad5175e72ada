/*
 * Reads a slice header element by element into a SliceHeader, and tells from two such headers
 * whether a new picture begins. ReadSliceHeader finds the parameter sets first, because they
 * decide which of the later elements are present and how wide they are. The helpers must run in
 * bitstream order, and elements whose values are not kept are still read, since the next one
 * begins where they end. The helpers do not report errors themselves: the reader holds them until
 * one test at the end.
 */
#include "parsers/h264/slice_header.h"

#include <algorithm>

namespace zev::h264 {
namespace {

constexpr int32_t kMaxDelta = ExpGolombReader::kMaxSE;
// Fields can have 32 entries in a list, twice as many as frames.
constexpr int32_t kMaxRefIdxCount = 32;
constexpr int32_t kMaxPicNum = 1 << 17;  // of a field, with the longest frame_num
// Wider than the standard's range, so that a quantiser which is merely out of range is reported and not dropped.
constexpr int32_t kMaxQpDelta = 127;

// num_ref_idx_l0_active and num_ref_idx_l1_active; 0 for a list that the slice does not use.
using RefIdxCounts = std::array<int32_t, 2>;

bool IsIntra(ZEV_H264_SLICE_TYPE type) { return type == ZEV_H264_SLICE_I || type == ZEV_H264_SLICE_SI; }

// Needs pSps and pPps to be set. The elements read here are most of those that IsNewPicture
// compares.
void ReadPictureIdentity(ExpGolombReader& reader, SliceHeader& slice) {
  const ZEVH264Sps& sps = *slice.pSps;
  if (sps.separate_colour_plane_flag) reader.SkipBits(2);  // colour_plane_id
  // The parameter set stores the width less 4: a stored 0 means 4 bits, and so a frame_num from 0
  // to 15.
  slice.frame_num = reader.ReadBits(sps.log2_max_frame_num_minus4 + 4);
  if (!sps.frame_mbs_only_flag) slice.field_pic_flag = reader.ReadFlag();
  if (slice.field_pic_flag) slice.bottom_field_flag = reader.ReadFlag();
  if (slice.IdrPicFlag) slice.idr_pic_id = reader.ReadUE(0, 65'535);

  // Only a frame has a second count to give; a field that read this delta would take the bits of
  // the next element.
  const bool hasBottomDelta = slice.pPps->bottom_field_pic_order_in_frame_present_flag && !slice.field_pic_flag;
  // Type 2 carries nothing here, since its order follows from frame_num.
  if (sps.pic_order_cnt_type == 0) {
    slice.pic_order_cnt_lsb = reader.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (hasBottomDelta) slice.delta_pic_order_cnt_bottom = reader.ReadSE(-kMaxDelta, kMaxDelta);
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    slice.delta_pic_order_cnt[0] = reader.ReadSE(-kMaxDelta, kMaxDelta);
    if (hasBottomDelta) slice.delta_pic_order_cnt[1] = reader.ReadSE(-kMaxDelta, kMaxDelta);
  }
}

// The parameter set gives defaults that a slice may override for itself. A P or SP slice leaves
// the second count at 0, so ReadPredWeightTable reads no weights for that list.
RefIdxCounts ReadRefIdxCounts(ExpGolombReader& reader, const SliceHeader& slice) {
  const bool isB = slice.slice_type == ZEV_H264_SLICE_B;
  RefIdxCounts counts = {slice.pPps->num_ref_idx_l0_default_active_minus1 + 1,
                         isB ? slice.pPps->num_ref_idx_l1_default_active_minus1 + 1 : 0};
  if (reader.ReadFlag()) {  // num_ref_idx_active_override_flag
    counts[0] = reader.ReadUE(0, kMaxRefIdxCount - 1) + 1;
    if (isB) counts[1] = reader.ReadUE(0, kMaxRefIdxCount - 1) + 1;
  }
  return counts;
}

// H.264 7.3.3.1 and H.7.3.3.1.1, for one list. The driver builds the lists itself.
void ReadRefPicListModification(ExpGolombReader& reader) {
  constexpr int32_t kEndOfList = 3;
  if (!reader.ReadFlag()) return;  // ref_pic_list_modification_flag_lX
  // Allows 32 modifications and then the end mark, which makes 33 rounds. The bound keeps a list
  // without an end mark from running on.
  for (int32_t i = 0; i <= kMaxRefIdxCount; ++i) {
    if (reader.ReadUE(0, 5) == kEndOfList) return;  // modification_of_pic_nums_idc
    reader.ReadUE(0, kMaxPicNum - 1);               // every other value has one operand
  }
  reader.Fail();
}

// Initializers in braces are evaluated from left to right, which keeps the weight ahead of the
// offset as in the stream.
ZEVH264PredWeightTable::Entry ReadWeight(ExpGolombReader& reader) {
  // 128 is outside the standard's range, but it is what a weight of one comes to with the largest denominator.
  return {.weight = reader.ReadSE(-128, 128), .offset = reader.ReadSE(-128, 127)};
}

// H.264 7.3.3.2
void ReadPredWeightTable(ExpGolombReader& reader, const ZEVH264Sps& sps, const RefIdxCounts& counts,
                         ZEVH264PredWeightTable& table) {
  // Monochrome video and separately coded colour planes have no chroma weights in the stream, so
  // reading them would shift all that follows.
  const bool hasChroma = sps.chroma_format_idc != 0 && !sps.separate_colour_plane_flag;
  table.luma_log2_weight_denom = reader.ReadUE(0, 7);
  if (hasChroma) table.chroma_log2_weight_denom = reader.ReadUE(0, 7);
  for (size_t list = 0; list < counts.size(); ++list) {
    for (int32_t i = 0; i < counts[list]; ++i) {
      table.luma_weight_flag[list] = reader.ReadFlag();
      if (table.luma_weight_flag[list]) table.luma[i][list] = ReadWeight(reader);
      if (hasChroma) table.chroma_weight_flag[list] = reader.ReadFlag();
      if (!table.chroma_weight_flag[list]) continue;
      for (auto& component : table.chroma[i][list]) component = ReadWeight(reader);
    }
  }
}

void ReadInterPrediction(ExpGolombReader& reader, SliceHeader& slice) {
  const bool isB = slice.slice_type == ZEV_H264_SLICE_B;
  if (isB) slice.direct_spatial_mv_pred_flag = reader.ReadFlag();
  const RefIdxCounts counts = ReadRefIdxCounts(reader, slice);
  ReadRefPicListModification(reader);
  if (isB) ReadRefPicListModification(reader);
  // Of the bipredictive modes only 1 sends a table; mode 2 derives its weights from order counts.
  // P and SP slices go by weighted_pred_flag.
  if (isB ? slice.pPps->weighted_bipred_idc == 1 : slice.pPps->weighted_pred_flag != 0) {
    ReadPredWeightTable(reader, *slice.pSps, counts, slice.weights.emplace());
  }
}

// The type decides which operands follow. Those that it does not have stay 0 from the
// initialization.
ZEVH264MemoryOperation ReadMemoryOperation(ExpGolombReader& reader) {
  const auto type = static_cast<ZEV_H264_MMCO>(reader.ReadUE(0, ZEV_H264_MMCO_CURRENT_TO_LONG_TERM));
  ZEVH264MemoryOperation operation{};
  operation.memory_management_control_operation = type;
  // These tests are not exclusive: a short-term to long-term operation has two operands, and reads
  // the difference here before its frame index below.
  if (type == ZEV_H264_MMCO_UNMARK_SHORT_TERM || type == ZEV_H264_MMCO_SHORT_TO_LONG_TERM) {
    operation.difference_of_pic_nums_minus1 = reader.ReadUE(0, kMaxPicNum - 1);
  }
  // A field's number is at most twice its frame index plus one, so the largest index,
  // kMaxDpbFrames - 1, gives 2 * kMaxDpbFrames - 1.
  if (type == ZEV_H264_MMCO_UNMARK_LONG_TERM) operation.long_term_pic_num = reader.ReadUE(0, 2 * kMaxDpbFrames - 1);
  if (type == ZEV_H264_MMCO_SHORT_TO_LONG_TERM || type == ZEV_H264_MMCO_CURRENT_TO_LONG_TERM) {
    operation.long_term_frame_idx = reader.ReadUE(0, kMaxDpbFrames - 1);
  }
  // One more than the largest index allowed, so 0 allows no long-term frames at all.
  if (type == ZEV_H264_MMCO_LIMIT_LONG_TERM) operation.max_long_term_frame_idx_plus1 = reader.ReadUE(0, kMaxDpbFrames);
  return operation;
}

// H.264 7.3.3.3
void ReadDecRefPicMarking(ExpGolombReader& reader, bool isIdr, RefPicMarking& marking) {
  // An IDR picture has two flags in place of a list of operations.
  if (isIdr) {
    reader.SkipBits(1);  // no_output_of_prior_pics_flag
    marking.long_term_reference_flag = reader.ReadFlag();
    return;
  }
  marking.adaptive_ref_pic_marking_mode_flag = reader.ReadFlag();
  if (!marking.adaptive_ref_pic_marking_mode_flag) return;
  // The end mark is stored as well and takes up one entry.
  for (ZEVH264MemoryOperation& operation : marking.operations) {
    operation = ReadMemoryOperation(reader);
    if (operation.memory_management_control_operation == ZEV_H264_MMCO_END) return;
  }
  reader.Fail();  // the record has no room for the end of the list
}

void ReadQuantisers(ExpGolombReader& reader, SliceHeader& slice) {
  // With pic_init_qp_minus26 at -2 and a delta of 4, the quantiser is 26 - 2 + 4 = 28.
  slice.SliceQPY = 26 + slice.pPps->pic_init_qp_minus26 + reader.ReadSE(-kMaxQpDelta, kMaxQpDelta);
  if (slice.slice_type == ZEV_H264_SLICE_SP) slice.sp_for_switch_flag = reader.ReadFlag();
  if (slice.slice_type == ZEV_H264_SLICE_SP || slice.slice_type == ZEV_H264_SLICE_SI) {
    reader.ReadSE(-kMaxQpDelta, kMaxQpDelta);  // slice_qs_delta
  }
}

void ReadDeblockingControl(ExpGolombReader& reader, SliceHeader& slice) {
  constexpr int32_t kFilterOff = 1;
  if (slice.pPps->deblocking_filter_control_present_flag) {
    slice.disable_deblocking_filter_idc = reader.ReadUE(0, 2);
    // Values 0 and 2 both filter, and so both are followed by offsets.
    if (slice.disable_deblocking_filter_idc != kFilterOff) {
      // The stream codes half the offset: 3 becomes 6, and the range is -12 to 12.
      slice.FilterOffsetA = 2 * reader.ReadSE(-6, 6);
      slice.FilterOffsetB = 2 * reader.ReadSE(-6, 6);
    }
  }
  // H.264 A.2.8 to A.2.11: the intra profiles need not be filtered.
  const ZEVH264Sps& sps = *slice.pSps;
  // Overrides the values above only after they have been read, since their bits must be consumed
  // either way. Profile 122 counts as intra only with constraint_set3_flag, profile 44 without it.
  if ((sps.profile_idc >= 110 && sps.constraint_set3_flag) || sps.profile_idc == 44) {
    slice.disable_deblocking_filter_idc = kFilterOff;
    slice.FilterOffsetA = 0;
    slice.FilterOffsetB = 0;
  }
}

// Only map types 3 to 5 have slice groups that change from picture to picture, and so carry this
// element.
void SkipSliceGroupChangeCycle(ExpGolombReader& reader, const ZEVH264Sps& sps, const ZEVH264Pps& pps) {
  if (pps.slice_group_map_type < 3 || pps.slice_group_map_type > 5) return;
  const int32_t rate = pps.slice_group_change_rate_minus1 + 1;
  // The division rounds up: 99 map units at a rate of 10 give (99 + 9) / 10 = 10 cycles, and
  // CeilLog2(11) = 4 bits.
  reader.SkipBits(CeilLog2((PicSizeInMapUnits(sps) + rate - 1) / rate + 1));
}

}  // namespace

// False for a non-reference picture, which has no marking. RandomAccess::Judge treats a picture
// for which this is true like an IDR picture.
bool SliceHeader::UnmarksAllReferences() const {
  return marking && std::ranges::count(marking->operations, ZEV_H264_MMCO_UNMARK_ALL,
                                       &ZEVH264MemoryOperation::memory_management_control_operation) > 0;
}

std::optional<SliceHeader> ReadSliceHeader(ExpGolombReader& reader, const NalUnit& unit, const ParameterSets& sets) {
  SliceHeader slice;
  slice.nal_ref_idc = unit.RefIdc();
  slice.IdrPicFlag = unit.Type() == NalType::IdrSlice;
  // This unit type has a header extension ahead of the slice header, so it must be read first. The
  // IDR flag comes from there too, since the unit type does not tell.
  if (unit.Type() == NalType::SliceExtension) {
    const std::optional<MvcNalHeader> mvc = ReadMvcNalUnitHeader(reader);
    if (!mvc) return std::nullopt;
    slice.IdrPicFlag = !mvc->non_idr_flag;
    slice.view_id = mvc->view_id;
  }

  // A coarse limit, as the picture's size is not known yet; the exact one is tested once the
  // sequence parameter set is found.
  slice.first_mb_in_slice = reader.ReadUE(0, 2 * kMaxMapUnits - 1);
  // Types 5 to 9 repeat 0 to 4 and add that the whole picture has that type: 7 % 5 = 2.
  slice.slice_type = static_cast<ZEV_H264_SLICE_TYPE>(reader.ReadUE(0, 9) % 5);
  slice.pPps = sets.Pps(reader.ReadUE(0, kMaxPpsCount - 1));
  if (slice.pPps) slice.pSps = sets.Sps(slice.pPps->seq_parameter_set_id);
  // A missing picture parameter set leaves pSps null as well, so this one test covers both before
  // they are dereferenced below.
  if (!slice.pSps || slice.first_mb_in_slice >= FrameSizeInMbs(*slice.pSps)) return std::nullopt;

  const ZEVH264Pps& pps = *slice.pPps;
  ReadPictureIdentity(reader, slice);
  if (pps.redundant_pic_cnt_present_flag) reader.ReadUE(0, 127);
  if (!IsIntra(slice.slice_type)) ReadInterPrediction(reader, slice);
  // Creates the marking for reference pictures only, so its presence tells that the element was in
  // the stream.
  if (slice.IsReference()) ReadDecRefPicMarking(reader, slice.IdrPicFlag, slice.marking.emplace());
  if (pps.entropy_coding_mode_flag && !IsIntra(slice.slice_type)) slice.cabac_init_idc = reader.ReadUE(0, 2);
  ReadQuantisers(reader, slice);
  ReadDeblockingControl(reader, slice);
  SkipSliceGroupChangeCycle(reader, *slice.pSps, pps);

  // Nothing read above counts until this test; a header with any failed read is dropped whole.
  if (!reader.Ok()) return std::nullopt;
  return slice;
}

// Slices of one picture may differ in type and in nal_ref_idc, so the type is left out and only
// zero against non-zero counts for the latter: 1 and 3 match. The idr_pic_id separates two IDR
// pictures in a row that agree in all else.
bool IsNewPicture(const SliceHeader& previous, const SliceHeader& slice) {
  // An element that a slice does not carry is 0, so none of the standard's conditions on presence is needed.
  return slice.view_id != previous.view_id || slice.frame_num != previous.frame_num ||
         slice.field_pic_flag != previous.field_pic_flag || slice.bottom_field_flag != previous.bottom_field_flag ||
         slice.IsReference() != previous.IsReference() || slice.IdrPicFlag != previous.IdrPicFlag ||
         slice.idr_pic_id != previous.idr_pic_id || slice.pic_order_cnt_lsb != previous.pic_order_cnt_lsb ||
         slice.delta_pic_order_cnt_bottom != previous.delta_pic_order_cnt_bottom ||
         slice.delta_pic_order_cnt != previous.delta_pic_order_cnt;
}

}  // namespace zev::h264
