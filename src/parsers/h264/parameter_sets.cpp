/*
 * Parses sequence and picture parameter sets and files them by id for the slices that name them
 * later. A picture set is read into a local structure in strict bitstream order, and its optional
 * parts depend on values read before them. It reaches the table only if the reader is still good
 * at the end, so a set cut short leaves the earlier one in place.
 */
#include "parsers/h264/parameter_sets.h"

#include <utility>

#include "parsers/h264/scaling_lists.h"

namespace zev::h264 {
namespace {

// QpBdOffsetY at 14 bits a sample. A picture parameter set may arrive before the set that gives the bit depth.
constexpr int32_t kMaxQpBdOffset = 36;

void ReadSliceGroupMap(ExpGolombReader& reader, ZEVH264Pps& pps) {
  pps.slice_group_map_type = reader.ReadUE(0, 6);
  switch (pps.slice_group_map_type) {
    case 0:
      // Type 0 sends a run length for each group, the last included, hence <= here.
      for (int32_t i = 0; i <= pps.num_slice_groups_minus1; ++i) {
        pps.run_length_minus1[i] = reader.ReadUE(0, kMaxMapUnits - 1);
      }
      break;
    case 2:
      // Type 2 sends a rectangle for each group but the last, which takes the map units left over.
      // Three groups give two rectangles.
      for (int32_t i = 0; i < pps.num_slice_groups_minus1; ++i) {
        pps.top_left[i] = reader.ReadUE(0, kMaxMapUnits - 1);
        pps.bottom_right[i] = reader.ReadUE(0, kMaxMapUnits - 1);
      }
      break;
    case 3:
    case 4:
    case 5:
      pps.slice_group_change_direction_flag = reader.ReadFlag();
      pps.slice_group_change_rate_minus1 = reader.ReadUE(0, kMaxMapUnits - 1);
      break;
    case 6:
      // The ids are skipped, not kept, but the reader must pass them to reach the next element.
      // With three groups an id takes 2 bits, so 99 map units skip 198 bits.
      pps.pic_size_in_map_units_minus1 = reader.ReadUE(0, kMaxMapUnits - 1);
      // slice_group_id of each map unit
      reader.SkipBits((pps.pic_size_in_map_units_minus1 + 1) * CeilLog2(pps.num_slice_groups_minus1 + 1));
      break;
    default: break;
  }
}

void ReadCodingTools(ExpGolombReader& reader, ZEVH264Pps& pps) {
  pps.num_ref_idx_l0_default_active_minus1 = reader.ReadUE(0, 31);
  pps.num_ref_idx_l1_default_active_minus1 = reader.ReadUE(0, 31);
  pps.weighted_pred_flag = reader.ReadFlag();
  pps.weighted_bipred_idc = reader.ReadBits(2);
  // The lower bound is -62, that of the greatest bit depth, because the actual depth may not be
  // known yet.
  pps.pic_init_qp_minus26 = reader.ReadSE(-26 - kMaxQpBdOffset, 25);
  pps.pic_init_qs_minus26 = reader.ReadSE(-26, 25);
  pps.chroma_qp_index_offset = reader.ReadSE(-12, 12);
  // This stands when the set ends without the high profile part; otherwise ReadHighProfileTools
  // overwrites it.
  pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
  pps.deblocking_filter_control_present_flag = reader.ReadFlag();
  pps.constrained_intra_pred_flag = reader.ReadFlag();
  pps.redundant_pic_cnt_present_flag = reader.ReadFlag();
}

void ReadHighProfileTools(ExpGolombReader& reader, const ZEVH264Sps* pSps, ZEVH264Pps& pps) {
  pps.transform_8x8_mode_flag = reader.ReadFlag();
  // Only 4:4:4 chroma has six 8x8 lists. A sequence set that has not arrived counts as one with
  // two.
  const int32_t count8x8 = pSps && pSps->chroma_format_idc == 3 ? 6 : 2;
  ReadScalingMatrix(reader, pps.transform_8x8_mode_flag ? count8x8 : 0, pps.scaling);
  pps.second_chroma_qp_index_offset = reader.ReadSE(-12, 12);
}

}  // namespace

void ParameterSets::HandleSPS(ExpGolombReader& reader, bool isSubset) {
  if (const SpsPtr pSps = InterpretSPS(reader, isSubset)) m_sps[pSps->seq_parameter_set_id] = pSps;
}

// H.264 7.3.2.2
void ParameterSets::HandlePPS(ExpGolombReader& reader) {
  ZEVH264Pps pps{};
  pps.pic_parameter_set_id = reader.ReadUE(0, kMaxPpsCount - 1);
  pps.seq_parameter_set_id = reader.ReadUE(0, kMaxSpsCount - 1);
  pps.entropy_coding_mode_flag = reader.ReadFlag();
  pps.bottom_field_pic_order_in_frame_present_flag = reader.ReadFlag();
  pps.num_slice_groups_minus1 = reader.ReadUE(0, ZEVH264Pps::kMaxSliceGroups - 1);
  if (pps.num_slice_groups_minus1 > 0) ReadSliceGroupMap(reader, pps);
  ReadCodingTools(reader, pps);
  if (reader.MoreRbspData()) ReadHighProfileTools(reader, Sps(pps.seq_parameter_set_id).get(), pps);

  if (!reader.Ok()) return;
  pps.valid = 1;
  // A new object replaces the pointer, so holders of the old set keep it unchanged.
  m_pps[pps.pic_parameter_set_id] = std::make_shared<ZEVH264Pps>(pps);
}

}  // namespace zev::h264
