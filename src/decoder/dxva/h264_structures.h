// The H.264 buffers of DirectX Video Acceleration, as a driver reads them. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev::dxva {

// Sizes the arrays below and also caps the reference list and the max_num_ref_frames that the
// builder accepts, so those arrays cannot overflow.
inline constexpr size_t kMaxH264References = 16;

#pragma pack(push, 1)

// DXVA_PicEntry_H264
struct PicEntryH264 {
  // The index takes the low seven bits and the flag the top one, so 0x7F with the flag set is the
  // byte 0xFF.
  uint8_t Index7Bits : 7;
  uint8_t AssociatedFlag : 1;
};

// What DXVA_PicParams_H264 and DXVA_PicParams_H264_MVC both begin with.
struct PicParamsH264Common {
  uint16_t wFrameWidthInMbsMinus1;
  uint16_t wFrameHeightInMbsMinus1;
  PicEntryH264 CurrPic;
  uint8_t num_ref_frames;
  // The bit-fields from here to IntraPicFlag add up to exactly 16 bits, so their order and widths
  // are part of the layout.
  uint16_t field_pic_flag : 1;
  uint16_t MbaffFrameFlag : 1;
  uint16_t residual_colour_transform_flag : 1;
  uint16_t sp_for_switch_flag : 1;
  uint16_t chroma_format_idc : 2;
  uint16_t RefPicFlag : 1;
  uint16_t constrained_intra_pred_flag : 1;
  uint16_t weighted_pred_flag : 1;
  uint16_t weighted_bipred_idc : 2;
  uint16_t MbsConsecutiveFlag : 1;
  uint16_t frame_mbs_only_flag : 1;
  uint16_t transform_8x8_mode_flag : 1;
  uint16_t MinLumaBipredSize8x8Flag : 1;
  uint16_t IntraPicFlag : 1;
  uint8_t bit_depth_luma_minus8;
  uint8_t bit_depth_chroma_minus8;
  uint16_t Reserved16Bits;
  uint32_t StatusReportFeedbackNumber;
  // Entry i here, in FieldOrderCntList and in FrameNumList describes the same frame, as do bits 2i
  // and 2i + 1 of UsedForReferenceFlags.
  PicEntryH264 RefFrameList[kMaxH264References];
  int32_t CurrFieldOrderCnt[2];
  int32_t FieldOrderCntList[kMaxH264References][2];
  int8_t pic_init_qs_minus26;
  int8_t chroma_qp_index_offset;
  int8_t second_chroma_qp_index_offset;
  uint8_t ContinuationFlag;
  int8_t pic_init_qp_minus26;
  uint8_t num_ref_idx_l0_active_minus1;
  uint8_t num_ref_idx_l1_active_minus1;
  uint8_t Reserved8BitsA;
  uint16_t FrameNumList[kMaxH264References];
  uint32_t UsedForReferenceFlags;
  uint16_t NonExistingFrameFlags;
  uint16_t frame_num;
  uint8_t log2_max_frame_num_minus4;
  uint8_t pic_order_cnt_type;
  uint8_t log2_max_pic_order_cnt_lsb_minus4;
  uint8_t delta_pic_order_always_zero_flag;
  uint8_t direct_8x8_inference_flag;
  uint8_t entropy_coding_mode_flag;
  uint8_t pic_order_present_flag;
  uint8_t num_slice_groups_minus1;
  uint8_t slice_group_map_type;
  uint8_t deblocking_filter_control_present_flag;
  uint8_t redundant_pic_cnt_present_flag;
  uint8_t Reserved8BitsB;
  uint16_t slice_group_change_rate_minus1;
};

// DXVA_PicParams_H264
struct PicParamsH264 {
  PicParamsH264Common common;
  uint8_t SliceGroupMap[810];
};

// DXVA_PicParams_H264_MVC
struct PicParamsH264Mvc {
  static constexpr size_t kMaxViews = 16;

  // One set takes 16 + 16 * 16 * 2 = 528 bytes, so the four sets of the structure take 2112.
  struct References {
    uint8_t count[kMaxViews];
    uint16_t view_id[kMaxViews][16];
  };

  PicParamsH264Common common;
  uint8_t num_views_minus1;
  uint16_t view_id[kMaxViews];
  References references[4];  // anchor list 0 and 1, then non-anchor list 0 and 1
  uint16_t curr_view_id;
  uint8_t anchor_pic_flag;
  uint8_t inter_view_flag;
  uint16_t ViewIDList[kMaxH264References];
};

// DXVA_Qmatrix_H264
struct QmatrixH264 {
  // Six lists of 16 bytes and two of 64 make 96 + 128 = 224.
  uint8_t bScalingLists4x4[6][16];
  uint8_t bScalingLists8x8[2][64];
};

// DXVA_Slice_H264_Short
struct SliceH264Short {
  uint32_t BSNALunitDataLocation;
  uint32_t SliceBytesInBuffer;
  uint16_t wBadSliceChopping;
};

#pragma pack(pop)

// The driver reads by offset, so a changed width or lost packing has to stop the build. For the
// stereo structure, 230 + 1 + 32 puts references at 263; with 2112 bytes of them and 36 bytes
// after, the size is 2411.
static_assert(sizeof(PicParamsH264Common) == 230);
static_assert(sizeof(PicParamsH264) == 1'040);
static_assert(offsetof(PicParamsH264Mvc, references) == 263);
static_assert(sizeof(PicParamsH264Mvc) == 2'411);
static_assert(sizeof(QmatrixH264) == 224);
static_assert(sizeof(SliceH264Short) == 10);

}  // namespace zev::dxva
