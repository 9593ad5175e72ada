/*
 * Turns a parsed H.264 record into the picture parameters, scaling matrices, slice table and
 * bitstream span that a DXVA driver reads. Classify checks the record and fills in the Picture;
 * Build then fills a zeroed parameter block in steps, adds the references and hands the spans to
 * LoadH264Buffers. Build does not check the record again, so it has to follow a successful
 * Classify of the same input. The reference list and the last field's frame_num of each view carry
 * over from picture to picture, which ties both methods to decoding order.
 */
#include "decoder/dxva/h264_builder.h"

#include <algorithm>
#include <utility>

#include "base/check.h"
#include "decoder/dxva/h264_buffers.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

// In H.264 frame_num has at most 16 bits, so MaxFrameNum is at most 65536 and each sound frame_num
// fits the 16-bit fields of the driver's structure.
constexpr int32_t kLargestMaxFrameNum = 1 << 16;
// Keeps the height in range of its 16-bit field: 32768 map units, doubled for a stream with
// fields, make 65536 rows, and 65535 is stored.
constexpr uint32_t kMaxSideInMbs = 1 << 15;

// The driver's extension of the picture parameters, in Reserved8BitsB.
constexpr uint8_t kGapsAllowed = 1 << 0;
constexpr uint8_t kResetReferences = 1 << 1;
// Goes with a reference list that stays empty here, so that RefFrameList holds nothing but empty
// entries.
constexpr uint8_t kDriverKeepsReferences = 1 << 7;

using SliceControl = std::array<SliceH264Short, ZEVParsedDataH264::kMaxSlices>;

// A caller may bring records of its own making: everything that is used as a count, a place or a divisor.
bool IsSound(const ZEVParsedDataH264& record) {
  // The sum needs 64 bits: in 32 bits an offset of 0xFFFFFFF0 and a size of 0x20 would wrap to
  // 0x10 and pass.
  const auto liesInBitstream = [&](const ZEVH264Slice& slice) {
    return uint64_t{slice.offset} + slice.size <= record.bitstreamSize;
  };
  // The order matters: sliceCount must be in range before it bounds the walk over the slices. 0 <=
  // frame_num < MaxFrameNum also proves MaxFrameNum positive, which the reference list needs to
  // divide by it. The casts to unsigned turn a negative value into a huge one, so one comparison
  // covers both ends.
  return record.bitstreamSize <= ZEVParsedDataH264::kMaxBitstreamSize && record.sliceCount >= 1 &&
         record.sliceCount <= ZEVParsedDataH264::kMaxSlices &&
         std::all_of(record.slices, record.slices + record.sliceCount, liesInBitstream) && record.frame_num >= 0 &&
         record.frame_num < record.MaxFrameNum && record.MaxFrameNum <= kLargestMaxFrameNum &&
         static_cast<uint32_t>(record.sps.max_num_ref_frames) <= kMaxH264References &&
         static_cast<uint32_t>(record.sps.pic_width_in_mbs_minus1) < kMaxSideInMbs &&
         static_cast<uint32_t>(record.sps.pic_height_in_map_units_minus1) < kMaxSideInMbs;
}

// A map unit is one macroblock row if the stream has frames only, else a row in each of two
// fields. With 34 map units and frame_mbs_only_flag 0 the frame has 68 rows, or 1088 lines.
int32_t FrameHeightInMbs(const ZEVH264Sps& sps) {
  return (sps.pic_height_in_map_units_minus1 + 1) * (sps.frame_mbs_only_flag ? 1 : 2);
}

// isIntra outranks slice_type, and each slice type other than B counts as predicted.
PictureType TypeOf(const ZEVParsedDataH264& record) {
  if (record.isIntra) return PictureType::Intra;
  return record.slice_type == ZEV_H264_SLICE_B ? PictureType::Bidirectional : PictureType::Predicted;
}

// A field picture is named by its parity and pic_struct is ignored. For a frame, a missing
// pic_struct is read as 0, which like the values without a case of their own gives a plain Frame.
PictureStructure StructureOf(const ZEVParsedDataH264& record) {
  if (record.field_pic_flag) {
    return record.bottom_field_flag ? PictureStructure::BottomField : PictureStructure::TopField;
  }
  // H.264 Table D-1
  switch (record.pic_struct_present_flag ? record.pic_struct : 0) {
    case 3: return PictureStructure::TopFirst;
    case 4: return PictureStructure::BottomFirst;
    case 5: return PictureStructure::TopBottomTop;
    case 6: return PictureStructure::BottomTopBottom;
    default: return PictureStructure::Frame;
  }
}

// The driver's extension in Reserved8BitsA: a class of profiles above the low six bits of the level.
uint8_t ProfileAndLevel(const ZEVH264Sps& sps) {
  // High profile (100) at level 4.1 (level_idc 41) gives 2 << 6 | 41 = 169. A profile without a
  // class of its own, such as Main (77), falls into class 1.
  const int32_t profile = sps.profile_idc;
  const int32_t profileClass = profile == 66 ? 0 : profile == 100 ? 2 : profile == 118 || profile == 128 ? 3 : 1;
  return profileClass << 6 | (sps.level_idc & 0x3F);
}

void FillFromSequence(const ZEVH264Sps& sps, PicParamsH264Common& parameters) {
  parameters.wFrameWidthInMbsMinus1 = sps.pic_width_in_mbs_minus1;
  // This is the height of the whole frame, even when the picture is a single field.
  parameters.wFrameHeightInMbsMinus1 = FrameHeightInMbs(sps) - 1;
  parameters.num_ref_frames = sps.max_num_ref_frames;
  parameters.residual_colour_transform_flag = sps.separate_colour_plane_flag;
  parameters.chroma_format_idc = sps.chroma_format_idc;
  parameters.frame_mbs_only_flag = sps.frame_mbs_only_flag;
  parameters.bit_depth_luma_minus8 = sps.bit_depth_luma_minus8;
  parameters.bit_depth_chroma_minus8 = sps.bit_depth_chroma_minus8;
  parameters.Reserved8BitsA = ProfileAndLevel(sps);
  parameters.log2_max_frame_num_minus4 = sps.log2_max_frame_num_minus4;
  parameters.pic_order_cnt_type = sps.pic_order_cnt_type;
  parameters.log2_max_pic_order_cnt_lsb_minus4 = sps.log2_max_pic_order_cnt_lsb_minus4;
  parameters.delta_pic_order_always_zero_flag = sps.delta_pic_order_always_zero_flag;
  parameters.direct_8x8_inference_flag = sps.direct_8x8_inference_flag;
}

void FillFromPictureSet(const ZEVH264Pps& pps, PicParamsH264Common& parameters) {
  parameters.constrained_intra_pred_flag = pps.constrained_intra_pred_flag;
  parameters.weighted_pred_flag = pps.weighted_pred_flag;
  parameters.weighted_bipred_idc = pps.weighted_bipred_idc;
  parameters.transform_8x8_mode_flag = pps.transform_8x8_mode_flag;
  parameters.pic_init_qs_minus26 = pps.pic_init_qs_minus26;
  parameters.chroma_qp_index_offset = pps.chroma_qp_index_offset;
  parameters.second_chroma_qp_index_offset = pps.second_chroma_qp_index_offset;
  parameters.pic_init_qp_minus26 = pps.pic_init_qp_minus26;
  // These are the defaults of the picture parameter set. A slice that overrides them says so in
  // its own header, which the driver parses from the bitstream because it gets short slice
  // control.
  parameters.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  parameters.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  parameters.entropy_coding_mode_flag = pps.entropy_coding_mode_flag;
  parameters.pic_order_present_flag = pps.bottom_field_pic_order_in_frame_present_flag;
  parameters.num_slice_groups_minus1 = pps.num_slice_groups_minus1;
  parameters.slice_group_map_type = pps.slice_group_map_type;
  parameters.deblocking_filter_control_present_flag = pps.deblocking_filter_control_present_flag;
  parameters.redundant_pic_cnt_present_flag = pps.redundant_pic_cnt_present_flag;
  parameters.slice_group_change_rate_minus1 = pps.slice_group_change_rate_minus1;
}

void FillFromPicture(const ZEVParsedDataH264& record, int32_t surfaceIndex, PicParamsH264Common& parameters) {
  const bool isField = record.field_pic_flag;
  const bool isBottomField = isField && record.bottom_field_flag;
  // The field has seven bits and 127 stands for no picture, so the surface index must lie below
  // 127.
  parameters.CurrPic.Index7Bits = surfaceIndex;
  parameters.CurrPic.AssociatedFlag = isBottomField;
  parameters.field_pic_flag = isField;
  // The sequence flag merely permits macroblock-adaptive coding; a field picture cannot use it, so
  // the flag is masked there.
  parameters.MbaffFrameFlag = record.sps.mb_adaptive_frame_field_flag && !isField;
  parameters.sp_for_switch_flag = record.sp_for_switch_flag;
  parameters.RefPicFlag = record.nal_ref_idc != 0;
  parameters.MbsConsecutiveFlag = 1;
  parameters.IntraPicFlag = record.isIntra;
  // A frame sets both order counts, a field just the one of its parity. The other stays 0 from the
  // zeroed block.
  if (!isBottomField) parameters.CurrFieldOrderCnt[0] = record.TopFieldOrderCnt;
  if (!isField || isBottomField) parameters.CurrFieldOrderCnt[1] = record.BottomFieldOrderCnt;
  // Tells the driver that the members after this one are filled in as well.
  parameters.ContinuationFlag = 1;
  parameters.frame_num = record.frame_num;
}

// The result starts uninitialised and the loops follow the record's lists, so those must match the
// six lists of 16 and two of 64 bytes exactly. The entries keep the order they have in the record.
QmatrixH264 MakeMatrices(const ZEVH264ScalingLists& lists) {
  QmatrixH264 matrices;
  for (size_t i = 0; i < std::size(lists.lists4x4); ++i) {
    std::ranges::copy(lists.lists4x4[i], matrices.bScalingLists4x4[i]);
  }
  for (size_t i = 0; i < std::size(lists.lists8x8); ++i) {
    std::ranges::copy(lists.lists8x8[i], matrices.bScalingLists8x8[i]);
  }
  return matrices;
}

// Writes and returns the first sliceCount entries. The span points into the caller's array, which
// must live until the buffers are loaded.
ByteSpan FillSliceControl(const ZEVParsedDataH264& record, SliceControl& slices) {
  for (int32_t i = 0; i < record.sliceCount; ++i) {
    // The location is the slice's offset in the bitstream buffer, and 0 for wBadSliceChopping says
    // that the slice lies there whole.
    slices[i] = {.BSNALunitDataLocation = record.slices[i].offset,
                 .SliceBytesInBuffer = record.slices[i].size,
                 .wBadSliceChopping = 0};
  }
  return BytesOf(slices.data(), record.sliceCount);
}

}  // namespace

ZEV_RESULT H264Builder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  const auto* pRecord = RecordOf<ZEVParsedDataH264>(input);
  ZEV_CHECK(pRecord != nullptr && IsSound(*pRecord), ZEV_INVALID_ARG);
  const ZEVParsedDataH264& record = *pRecord;
  if (IsStereo()) {
    const auto* pStereo = RecordOf<ZEVParsedDataH264MVC>(input);
    // Build reads the view through the same call without a check, so an input without one has to
    // be refused here.
    ZEV_CHECK(pStereo != nullptr, ZEV_INVALID_ARG);
    picture.viewId = pStereo->view.view_id;
  }

  picture.type = TypeOf(record);
  picture.structure = StructureOf(record);
  // Needs viewId and structure, which are set above. For a frame the call is skipped, so
  // m_lastFieldFrameNum remembers fields alone.
  picture.secondField = picture.IsField() && CompletesFrame(record, history, picture);
  // A bottom field has no top order count of its own; a frame goes by its top field.
  picture.key =
      picture.structure == PictureStructure::BottomField ? record.BottomFieldOrderCnt : record.TopFieldOrderCnt;
  // Both views of an access unit belong to one sequence, so only the base view begins a new one.
  picture.sequenceStart = record.IdrPicFlag && picture.viewId == 0;
  picture.outputPriority = record.followsUnmarkAll && picture.viewId == 0;
  picture.reorderCount = record.sps.max_num_ref_frames;
  picture.crop = record.crop;
  return ZEV_OK;
}

// The fields of a frame share their frame_num. By parity alone, one lost field would pair all later ones wrongly.
bool H264Builder::CompletesFrame(const ZEVParsedDataH264& record, const PictureHistory& history, const Picture& field) {
  // The new number is stored whether or not the fields match, so the next field is compared with
  // this one. If the bottom field of frame 7 is lost, the top field of frame 8 finds 7 and begins
  // a new frame.
  const int32_t firstFrameNum = std::exchange(m_lastFieldFrameNum[ViewIndex(field.viewId)], record.frame_num);
  // A first field that unmarks all references counts as frame_num 0 afterwards. Its partner then
  // arrives with 0 although the first field carried, say, 9.
  const bool sameFrame = record.frame_num == firstFrameNum || (record.followsUnmarkAll && record.frame_num == 0);
  return sameFrame && history.AwaitsField(field.structure, field.viewId);
}

ZEV_RESULT H264Builder::Build(ByteSpan input, const Target& target, BufferLoader& loader) {
  const ZEVParsedDataH264& record = *RecordOf<ZEVParsedDataH264>(input);
  // Must start as zeros: Describe sets its flags by OR, and members that no step fills are sent as
  // 0.
  PicParamsH264 parameters = {};
  FillFromSequence(record.sps, parameters.common);
  FillFromPictureSet(record.pps, parameters.common);
  FillFromPicture(record, target.index, parameters.common);
  AddReferences(record, target, parameters.common);

  const QmatrixH264 matrices = MakeMatrices(record.scalingLists);
  // The spans below point at these locals, so they have to stay in scope until LoadH264Buffers
  // returns.
  SliceControl slices;
  const H264Buffers buffers = {
      .pictureParameters = BytesOf(parameters),
      .matrices = BytesOf(matrices),
      .sliceControl = FillSliceControl(record, slices),
      .bitstream = {record.bitstream, record.bitstreamSize},
      .extension = IsStereo() ? BytesOf(RecordOf<ZEVParsedDataH264MVC>(input)->view) : ByteSpan()};
  return LoadH264Buffers(buffers, m_settings, target.picture, loader);
}

void H264Builder::AddReferences(const ZEVParsedDataH264& record, const Target& target,
                                PicParamsH264Common& parameters) {
  // Here the list is neither begun nor stored to, so Describe just writes empty entries.
  if (IsStereo() || m_settings.decoderSpecificH264) {
    m_references.Describe(parameters);
    // An IDR picture of a single-view stream that allows gaps gets 0x80 | 0x01 | 0x02 = 0x83.
    parameters.Reserved8BitsB = kDriverKeepsReferences |
                                (record.sps.gaps_in_frame_num_value_allowed_flag ? kGapsAllowed : 0) |
                                (record.IdrPicFlag && !IsStereo() ? kResetReferences : 0);
    return;
  }
  // Describe has to run between the other two: after IDR clearing and gap filling, but before the
  // picture's own marking, which holds for later pictures. A second field still finds its first
  // field, stored by the call before.
  m_references.BeginPicture(record, target.dpbSize);
  m_references.Describe(parameters);
  m_references.StorePicture(record, target.index);
}

}  // namespace zev::dxva
