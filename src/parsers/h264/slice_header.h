// Reads slice headers. Reading changes no state, so a slice that turns out to begin the next picture can be read again
// later. Plain C++.
#pragma once

#include <array>
#include <optional>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "parsers/h264/nal_unit.h"
#include "parsers/h264/parameter_sets.h"
#include "zev/parsed_data_h264.h"

namespace zev::h264 {

// H.264 7.3.3.3
struct RefPicMarking {
  bool long_term_reference_flag = false;
  bool adaptive_ref_pic_marking_mode_flag = false;
  std::array<ZEVH264MemoryOperation, ZEVParsedDataH264::kMaxMemoryOperations> operations{};
};

// H.264 7.3.3, with what the NAL unit header adds. An optional is empty when the slice does not carry the element.
struct SliceHeader {
  bool IsReference() const { return nal_ref_idc != 0; }
  bool UnmarksAllReferences() const;

  SpsPtr pSps;
  PpsPtr pPps;
  int32_t nal_ref_idc = 0;
  bool IdrPicFlag = false;
  std::optional<int32_t> view_id;  // of a view other than the base view
  int32_t first_mb_in_slice = 0;
  ZEV_H264_SLICE_TYPE slice_type = ZEV_H264_SLICE_P;
  int32_t frame_num = 0;
  bool field_pic_flag = false;
  bool bottom_field_flag = false;
  int32_t idr_pic_id = 0;
  int32_t pic_order_cnt_lsb = 0;
  int32_t delta_pic_order_cnt_bottom = 0;
  std::array<int32_t, 2> delta_pic_order_cnt{};
  std::optional<bool> direct_spatial_mv_pred_flag;
  std::optional<ZEVH264PredWeightTable> weights;
  std::optional<RefPicMarking> marking;
  int32_t cabac_init_idc = 0;
  int32_t SliceQPY = 0;
  std::optional<bool> sp_for_switch_flag;
  int32_t disable_deblocking_filter_idc = 0;
  int32_t FilterOffsetA = 0;
  int32_t FilterOffsetB = 0;
};

// The reader stands behind the first byte of the unit, and is left behind the header. Nothing for a damaged header or
// one that names a missing parameter set.
std::optional<SliceHeader> ReadSliceHeader(ExpGolombReader& reader, const NalUnit& unit, const ParameterSets& sets);

// H.264 7.4.1.2.4 and H.7.4.1.2.4, except that the slices of one picture may name different picture parameter sets.
bool IsNewPicture(const SliceHeader& previous, const SliceHeader& slice);

}  // namespace zev::h264
