/*
 * Parses one H.264 sequence parameter set from a bit reader into a ZEVH264Sps, and derives the
 * displayed rectangle and the buffer size from a set. InterpretSPS calls the readers in bitstream
 * order on one shared reader, so a field skipped or read twice shifts everything behind it. Range
 * errors are not handled where they occur: they collect in the reader, and a single test at the
 * end decides whether the set is handed out. Later readers depend on fields that earlier ones
 * stored, such as the chroma format for the crop.
 */
#include "parsers/h264/sps.h"

#include <algorithm>

#include "base/check.h"
#include "parsers/h264/diagnostics.h"
#include "parsers/h264/scaling_lists.h"

namespace zev::h264 {
namespace {

constexpr int32_t kMaxOffset = ExpGolombReader::kMaxSE;
constexpr int32_t kMaxViewId = 1'023;
constexpr int32_t kExtendedSar = 255;
constexpr int32_t kUnspecifiedMatrix = 2;

using Mvc = ZEVH264SpsMvcExtension;

// Multiview High and Stereo High.
bool IsMvcProfile(int32_t profileIdc) { return profileIdc == 118 || profileIdc == 128; }

// In these profiles the set carries chroma format, bit depths and scaling lists. For the others
// InterpretSPS must not call ReadSampleFormat, which would eat the bits of the fields that follow.
bool IsHighProfile(int32_t profileIdc) {
  return profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 244 || profileIdc == 44 ||
         IsMvcProfile(profileIdc);
}

// Adds Baseline, Main and Extended to the high profiles.
bool IsSupportedProfile(int32_t profileIdc) {
  return profileIdc == 66 || profileIdc == 77 || profileIdc == 88 || IsHighProfile(profileIdc);
}

void ReadSampleFormat(ExpGolombReader& reader, ZEVH264Sps& sps) {
  sps.chroma_format_idc = reader.ReadUE(0, 3);
  if (sps.chroma_format_idc == 3) sps.separate_colour_plane_flag = reader.ReadFlag();
  // Up to 6, so 8 to 14 bits a sample.
  sps.bit_depth_luma_minus8 = reader.ReadUE(0, 6);
  sps.bit_depth_chroma_minus8 = reader.ReadUE(0, 6);
  reader.SkipBits(1);  // qpprime_y_zero_transform_bypass_flag
  // The syntax has six 4x4 lists, then two 8x8 lists, or six in 4:4:4, where Cb and Cr have 8x8
  // lists of their own.
  ReadScalingMatrix(reader, sps.chroma_format_idc == 3 ? 6 : 2, sps.scaling);
}

void ReadOrderCountSyntax(ExpGolombReader& reader, ZEVH264Sps& sps) {
  // Type 2 has no further syntax, as output order then follows decoding order.
  sps.pic_order_cnt_type = reader.ReadUE(0, 2);
  if (sps.pic_order_cnt_type == 0) {
    sps.log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUE(0, 12);
  } else if (sps.pic_order_cnt_type == 1) {
    sps.delta_pic_order_always_zero_flag = reader.ReadFlag();
    sps.offset_for_non_ref_pic = reader.ReadSE(-kMaxOffset, kMaxOffset);
    sps.offset_for_top_to_bottom_field = reader.ReadSE(-kMaxOffset, kMaxOffset);
    // The range of this count is also what bounds the loop over offset_for_ref_frame.
    sps.num_ref_frames_in_pic_order_cnt_cycle = reader.ReadUE(0, 255);
    for (int32_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      sps.offset_for_ref_frame[i] = reader.ReadSE(-kMaxOffset, kMaxOffset);
    }
  }
}

void ReadFrameGeometry(ExpGolombReader& reader, ZEVH264Sps& sps) {
  sps.pic_width_in_mbs_minus1 = reader.ReadUE(0, kMaxSideInMbs - 1);
  // Counted in map units: one macroblock row each in a frame-only stream, two rows otherwise. A
  // 1,088-line picture has 68 of them in the first case and 34 in the second.
  sps.pic_height_in_map_units_minus1 = reader.ReadUE(0, kMaxSideInMbs - 1);
  sps.frame_mbs_only_flag = reader.ReadFlag();
  if (!sps.frame_mbs_only_flag) sps.mb_adaptive_frame_field_flag = reader.ReadFlag();
  sps.direct_8x8_inference_flag = reader.ReadFlag();
  sps.frame_cropping_flag = reader.ReadFlag();
  if (!sps.frame_cropping_flag) return;

  // Keeps the products in CropRect far inside int32_t: at most 16,880 * 4 = 67,520. Whether the
  // offsets fit this picture is tested on the finished rectangle below.
  constexpr int32_t kMaxCrop = kMaxSideInMbs * 16;
  sps.frame_crop_left_offset = reader.ReadUE(0, kMaxCrop);
  sps.frame_crop_right_offset = reader.ReadUE(0, kMaxCrop);
  sps.frame_crop_top_offset = reader.ReadUE(0, kMaxCrop);
  sps.frame_crop_bottom_offset = reader.ReadUE(0, kMaxCrop);
  // CropRect needs the size, frame_mbs_only_flag and chroma_format_idc, so this has to follow all
  // of them. A crop that leaves no width or no height fails the whole set.
  const ZEVRect crop = CropRect(sps);
  if (crop.Width() <= 0 || crop.Height() <= 0) reader.Fail();
}

// H.264 E.1.2
void ReadHrdParameters(ExpGolombReader& reader, ZEVH264HrdParameters& hrd) {
  // The count is stored less one, so the loop below runs at least once, and this limit keeps its
  // index below kMaxCpbCount.
  hrd.cpb_cnt_minus1 = reader.ReadUE(0, ZEVH264HrdParameters::kMaxCpbCount - 1);
  hrd.bit_rate_scale = reader.ReadBits(4);
  hrd.cpb_size_scale = reader.ReadBits(4);
  for (int32_t i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    hrd.bit_rate_value_minus1[i] = reader.ReadUE(0, ExpGolombReader::kMaxUE);
    hrd.cpb_size_value_minus1[i] = reader.ReadUE(0, ExpGolombReader::kMaxUE);
    hrd.cbr_flag[i] = reader.ReadFlag();
  }
  hrd.initial_cpb_removal_delay_length_minus1 = reader.ReadBits(5);
  hrd.cpb_removal_delay_length_minus1 = reader.ReadBits(5);
  hrd.dpb_output_delay_length_minus1 = reader.ReadBits(5);
  hrd.time_offset_length = reader.ReadBits(5);
}

// For a value that is only passed on. Decoding does not depend on it, so one out of range must not cost the stream.
int32_t ReadHint(ExpGolombReader& reader) { return static_cast<int32_t>(reader.ReadUE(0, ExpGolombReader::kMaxUE)); }

void ReadVuiAppearance(ExpGolombReader& reader, ZEVH264VuiParameters& vui) {
  vui.aspect_ratio_info_present_flag = reader.ReadFlag();
  if (vui.aspect_ratio_info_present_flag) vui.aspect_ratio_idc = reader.ReadBits(8);
  if (vui.aspect_ratio_idc == kExtendedSar) {
    vui.sar_width = reader.ReadBits(16);
    vui.sar_height = reader.ReadBits(16);
  }
  vui.overscan_info_present_flag = reader.ReadFlag();
  if (vui.overscan_info_present_flag) vui.overscan_appropriate_flag = reader.ReadFlag();
  vui.video_signal_type_present_flag = reader.ReadFlag();
  if (vui.video_signal_type_present_flag) {
    vui.video_format = reader.ReadBits(3);
    vui.video_full_range_flag = reader.ReadFlag();
    vui.colour_description_present_flag = reader.ReadFlag();
  }
  if (vui.colour_description_present_flag) {
    vui.colour_primaries = reader.ReadBits(8);
    vui.transfer_characteristics = reader.ReadBits(8);
    vui.matrix_coefficients = reader.ReadBits(8);
  }
  vui.chroma_loc_info_present_flag = reader.ReadFlag();
  if (vui.chroma_loc_info_present_flag) {
    vui.chroma_sample_loc_type_top_field = ReadHint(reader);
    vui.chroma_sample_loc_type_bottom_field = ReadHint(reader);
  }
}

void ReadVuiTiming(ExpGolombReader& reader, ZEVH264VuiParameters& vui) {
  vui.timing_info_present_flag = reader.ReadFlag();
  if (vui.timing_info_present_flag) {
    vui.num_units_in_tick = reader.ReadBits(32);
    vui.time_scale = reader.ReadBits(32);
    vui.fixed_frame_rate_flag = reader.ReadFlag();
  }
  vui.nal_hrd_parameters_present_flag = reader.ReadFlag();
  if (vui.nal_hrd_parameters_present_flag) ReadHrdParameters(reader, vui.nalHrd);
  vui.vcl_hrd_parameters_present_flag = reader.ReadFlag();
  if (vui.vcl_hrd_parameters_present_flag) ReadHrdParameters(reader, vui.vclHrd);
  if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag) {
    vui.low_delay_hrd_flag = reader.ReadFlag();
  }
  vui.pic_struct_present_flag = reader.ReadFlag();
}

void ReadVuiRestrictions(ExpGolombReader& reader, ZEVH264VuiParameters& vui) {
  vui.bitstream_restriction_flag = reader.ReadFlag();
  if (!vui.bitstream_restriction_flag) return;
  vui.motion_vectors_over_pic_boundaries_flag = reader.ReadFlag();
  vui.max_bytes_per_pic_denom = ReadHint(reader);
  vui.max_bits_per_mb_denom = ReadHint(reader);
  vui.log2_max_mv_length_horizontal = ReadHint(reader);
  vui.log2_max_mv_length_vertical = ReadHint(reader);
  vui.max_num_reorder_frames = ReadHint(reader);
  // Checked strictly, unlike the hints above, because DpbSize sizes the buffer from it. A value
  // over 16 costs the set.
  vui.max_dec_frame_buffering = reader.ReadUE(0, kMaxDpbFrames);
}

// View 0 is the base view and refers to no other, so its entries are left alone. The stream gives
// both lists of one view before the next view, which fixes the nesting of the loops.
void ReadInterViewReferences(ExpGolombReader& reader, int32_t viewCount, Mvc::References (&lists)[2]) {
  for (int32_t view = 1; view < viewCount; ++view) {
    for (Mvc::References& list : lists) {
      list.count[view] = reader.ReadUE(0, Mvc::kMaxViews - 1);
      for (int32_t i = 0; i < list.count[view]; ++i) list.view_id[view][i] = reader.ReadUE(0, kMaxViewId);
    }
  }
}

// The standard allows more of these than the record has room for: the others are read and forgotten.
void ReadOperationPoint(ExpGolombReader& reader, int32_t level, int32_t point, Mvc& mvc) {
  const bool kept = level < Mvc::kMaxLevels && point < Mvc::kMaxOperationPoints;
  const int32_t temporalId = reader.ReadBits(3);
  const int32_t lastTarget = reader.ReadUE(0, kMaxViewId);
  // Levels, points and targets nest to 64 * 1,024 * 1,024 reads, so a damaged set must end the
  // loop as soon as the reader has failed.
  for (int32_t i = 0; i <= lastTarget && reader.Ok(); ++i) {
    const int32_t viewId = reader.ReadUE(0, kMaxViewId);
    if (kept && i < Mvc::kMaxTargetViews) mvc.applicable_op_target_view_id[level][point][i] = viewId;
  }
  const int32_t lastView = reader.ReadUE(0, kMaxViewId);
  if (!kept) return;
  // Points arrive in rising order, so the last one kept leaves the highest stored index here.
  mvc.num_applicable_ops_minus1[level] = point;
  mvc.applicable_op_temporal_id[level][point] = temporalId;
  // Clamped to the ids that were stored, so that nobody indexes past them.
  mvc.applicable_op_num_target_views_minus1[level][point] = std::min(lastTarget, Mvc::kMaxTargetViews - 1);
  mvc.applicable_op_num_views_minus1[level][point] = lastView;
}

// H.264 H.7.3.2.1.4
void ReadMvcExtension(ExpGolombReader& reader, Mvc& mvc) {
  reader.SkipBits(1);  // bit_equal_to_one
  mvc.num_views_minus1 = reader.ReadUE(0, Mvc::kMaxViews - 1);
  for (int32_t i = 0; i <= mvc.num_views_minus1; ++i) mvc.view_id[i] = reader.ReadUE(0, kMaxViewId);
  ReadInterViewReferences(reader, mvc.num_views_minus1 + 1, mvc.anchorRefs);
  ReadInterViewReferences(reader, mvc.num_views_minus1 + 1, mvc.nonAnchorRefs);

  const int32_t lastLevel = reader.ReadUE(0, 63);
  // The record gets the clamped count, while the loop runs to the real one, since the surplus
  // levels still have to be consumed.
  mvc.num_level_values_signalled_minus1 = std::min(lastLevel, Mvc::kMaxLevels - 1);
  for (int32_t level = 0; level <= lastLevel; ++level) {
    const int32_t levelIdc = reader.ReadBits(8);
    if (level < Mvc::kMaxLevels) mvc.level_idc[level] = levelIdc;
    const int32_t lastPoint = reader.ReadUE(0, 1'023);
    for (int32_t point = 0; point <= lastPoint && reader.Ok(); ++point) ReadOperationPoint(reader, level, point, mvc);
  }
}

// MaxDpbMbs of H.264 Table A-1; 0 for a level that the decoder does not know.
int32_t MaxDpbMbs(const ZEVH264Sps& sps) {
  // level_idc is ten times the level, so 41 is level 4.1; 9 is level 1b in the high profiles.
  switch (sps.level_idc) {
    case 9:
    case 10: return 396;
    // Outside the high profiles this is how level 1b is written.
    case 11: return sps.constraint_set3_flag && !IsHighProfile(sps.profile_idc) ? 396 : 900;
    case 12:
    case 13:
    case 20: return 2'376;
    case 21: return 4'752;
    case 22:
    case 30: return 8'100;
    case 31: return 18'000;
    case 32: return 20'480;
    case 40:
    case 41: return 32'768;
    case 42: return 34'816;
    case 50: return 110'400;
    case 51:
    case 52: return 184'320;
    default: return 0;
  }
}

}  // namespace

// H.264 7.3.2.1.1 and 7.3.2.1.3
SpsPtr InterpretSPS(ExpGolombReader& reader, bool isSubset) {
  auto pSps = std::make_shared<ZEVH264Sps>();
  ZEVH264Sps& sps = *pSps;
  sps.profile_idc = reader.ReadBits(8);
  // Leaves before anything else is read, as the layout behind an unknown profile is unknown too.
  if (!IsSupportedProfile(sps.profile_idc)) return nullptr;
  sps.constraint_set0_flag = reader.ReadFlag();
  sps.constraint_set1_flag = reader.ReadFlag();
  sps.constraint_set2_flag = reader.ReadFlag();
  sps.constraint_set3_flag = reader.ReadFlag();
  reader.SkipBits(4);  // constraint_set4_flag, constraint_set5_flag, reserved_zero_2bits
  sps.level_idc = reader.ReadBits(8);
  sps.seq_parameter_set_id = reader.ReadUE(0, kMaxSpsCount - 1);
  // 4:2:0 is what the standard infers when the profile does not carry the field. It must be set
  // before ReadFrameGeometry, or crop offsets would count single samples instead of pairs.
  sps.chroma_format_idc = 1;
  if (IsHighProfile(sps.profile_idc)) ReadSampleFormat(reader, sps);
  sps.log2_max_frame_num_minus4 = reader.ReadUE(0, 12);
  ReadOrderCountSyntax(reader, sps);
  sps.max_num_ref_frames = reader.ReadUE(0, kMaxDpbFrames);
  sps.gaps_in_frame_num_value_allowed_flag = reader.ReadFlag();
  ReadFrameGeometry(reader, sps);

  // Stands unless a colour description overwrites it; 0 would claim GBR.
  sps.vui.matrix_coefficients = kUnspecifiedMatrix;
  sps.vui_parameters_present_flag = reader.ReadFlag();
  if (sps.vui_parameters_present_flag) {
    ReadVuiAppearance(reader, sps.vui);
    ReadVuiTiming(reader, sps.vui);
    ReadVuiRestrictions(reader, sps.vui);
  }
  // The profile alone does not decide: a plain set of profile 118 or 128 has no extension behind
  // it.
  if (isSubset && IsMvcProfile(sps.profile_idc)) ReadMvcExtension(reader, sps.mvc);

  // A failure in any reader above surfaces here, and the half-filled set is dropped.
  if (!reader.Ok()) return nullptr;
  sps.valid = 1;
  return pSps;
}

// H.264 7.4.2.1.1
ZEVRect CropRect(const ZEVH264Sps& sps) {
  const int32_t fieldsPerMapUnit = 2 - sps.frame_mbs_only_flag;
  const int32_t width = (sps.pic_width_in_mbs_minus1 + 1) * 16;
  const int32_t height = (sps.pic_height_in_map_units_minus1 + 1) * fieldsPerMapUnit * 16;
  // Offsets count chroma samples, which 4:2:0 halves both ways and 4:2:2 only across. A frame-only
  // 4:2:0 stream of 120 by 68 macroblocks is 1920x1088; a bottom offset of 4 takes off 4 * 2 = 8
  // lines and leaves 1080.
  const int32_t cropUnitX = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
  const int32_t cropUnitY = (sps.chroma_format_idc == 1 ? 2 : 1) * fieldsPerMapUnit;
  return {.left = sps.frame_crop_left_offset * cropUnitX,
          .top = sps.frame_crop_top_offset * cropUnitY,
          .right = width - sps.frame_crop_right_offset * cropUnitX,
          .bottom = height - sps.frame_crop_bottom_offset * cropUnitY};
}

// H.264 A.3.1 and H.10.2.1
int32_t DpbSize(const ZEVH264Sps* pSps) {
  const int32_t maxDpbMbs = pSps ? MaxDpbMbs(*pSps) : 0;
  if (maxDpbMbs == 0) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"GetDPBSize() undefined level_idc=%d", pSps ? pSps->level_idc : 0);
    return kMaxDpbFrames;
  }
  // The two views of a stereo stream share the buffer.
  const int32_t limit = IsMvcProfile(pSps->profile_idc) ? kMaxDpbFrames / 2 : kMaxDpbFrames;
  // At level 4.1 a 1920x1088 frame has 8,160 macroblocks, and 32,768 / 8,160 gives 4 frames. A
  // 176x144 frame has 99, which would give 330, so the limit applies.
  const int32_t size = std::min(maxDpbMbs / FrameSizeInMbs(*pSps), limit);
  if (!pSps->vui.bitstream_restriction_flag) return size;

  const int32_t declared = pSps->vui.max_dec_frame_buffering;
  if (declared > size) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"GetDPBSize() max_dec_frame_buffering=%d larger than MaxDpbSize=%d", declared, size);
  }
  // The stream's own figure wins even above the level's maximum, which is only traced. A declared
  // 0 still gives one frame.
  return std::max(declared, 1);
}

}  // namespace zev::h264
