/*
 * Derives the top and bottom order counts of each picture by whichever of the three H.264 methods
 * its sequence set names. Each method builds on values kept from earlier pictures, so DecodePOC
 * must run once per picture, in decoding order, with a separate object for each view.
 */
#include "parsers/h264/picture_order.h"

#include <algorithm>
#include <numeric>

#include "parsers/bitstream/order_count.h"
#include "parsers/h264/diagnostics.h"

namespace zev::h264 {

OrderCounts PictureOrder::DecodePOC(const SliceHeader& slice) {
  switch (slice.pSps->pic_order_cnt_type) {
    case 0: DecodeType0(slice); break;
    case 1: DecodeType1(slice); break;
    default: DecodeType2(slice); break;
  }
  // Comes last because it needs the finished counts. It alters only the state for the next
  // picture; the counts returned are those from before the rebase.
  if (slice.UnmarksAllReferences()) Rebase(slice);
  return m_counts;
}

// H.264 8.2.1.1
void PictureOrder::DecodeType0(const SliceHeader& slice) {
  if (slice.IdrPicFlag) {
    m_prevPicOrderCntMsb = 0;
    m_prevPicOrderCntLsb = 0;
  }
  const int32_t maxLsb = 1 << (slice.pSps->log2_max_pic_order_cnt_lsb_minus4 + 4);
  // With maxLsb 16, a step from lsb 14 to lsb 2 is a wrap: msb grows by 16 and the count is 18.
  const Count msb = m_prevPicOrderCntMsb + OrderCountMsbStep(m_prevPicOrderCntLsb, slice.pic_order_cnt_lsb, maxLsb);
  const Count count = msb + slice.pic_order_cnt_lsb;
  SetCounts(slice, count, count + slice.delta_pic_order_cnt_bottom);
  // Other pictures leave the state alone, so that losing one does not upset the counts that
  // follow.
  if (slice.IsReference()) {
    m_prevPicOrderCntMsb = msb;
    m_prevPicOrderCntLsb = slice.pic_order_cnt_lsb;
  }
}

// H.264 8.2.1.2
void PictureOrder::DecodeType1(const SliceHeader& slice) {
  const ZEVH264Sps& sps = *slice.pSps;
  const Count cycleLength = sps.num_ref_frames_in_pic_order_cnt_cycle;
  Count absFrameNum = AdvanceFrameNum(slice);
  // Without a cycle the expected count starts at 0, and the guard below also keeps cycleLength
  // from dividing by zero.
  if (cycleLength == 0) absFrameNum = 0;
  if (!slice.IsReference() && absFrameNum > 0) --absFrameNum;

  const auto sumOfOffsets = [&](Count count) {
    return std::accumulate(sps.offset_for_ref_frame, sps.offset_for_ref_frame + count, Count{0});
  };
  Count expected = 0;
  if (absFrameNum > 0) {
    const Count index = absFrameNum - 1;
    // Whole cycles plus the part of the current one. With offsets 2 and 4 and absFrameNum 5, index
    // is 4: two cycles of 6 and a first offset of 2 give 14.
    expected = index / cycleLength * sumOfOffsets(cycleLength) + sumOfOffsets(index % cycleLength + 1);
  }
  if (!slice.IsReference()) expected += sps.offset_for_non_ref_pic;

  const Count top = expected + slice.delta_pic_order_cnt[0];
  SetCounts(slice, top, top + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[1]);
}

// H.264 8.2.1.3
void PictureOrder::DecodeType2(const SliceHeader& slice) {
  // Frame number 3 gives 6 for a reference and 5 for another picture. AdvanceFrameNum must run for
  // an IDR picture too, as it resets the offset.
  const Count count = 2 * AdvanceFrameNum(slice) - (slice.IsReference() ? 0 : 1);
  if (slice.IdrPicFlag) {
    m_counts = {};
  } else {
    SetCounts(slice, count, count);
  }
}

// Answers FrameNumOffset + frame_num.
PictureOrder::Count PictureOrder::AdvanceFrameNum(const SliceHeader& slice) {
  if (slice.IdrPicFlag) {
    if (slice.frame_num != 0) ReportStreamError("frame_num not equal to zero in IDR picture");
    m_prevFrameNumOffset = 0;
  } else if (slice.frame_num < m_prevFrameNum) {
    // A smaller frame_num means that it wrapped: from 15 to 0 with a maximum of 16, the sum goes
    // on from 15 to 16.
    m_prevFrameNumOffset += MaxFrameNum(*slice.pSps);
  }
  m_prevFrameNum = slice.frame_num;
  return m_prevFrameNumOffset + slice.frame_num;
}

void PictureOrder::SetCounts(const SliceHeader& slice, Count top, Count bottom) {
  // A field sets only its own count and leaves the other as it was; a frame sets both.
  if (!slice.bottom_field_flag) m_counts.top = static_cast<int32_t>(top);
  if (!slice.field_pic_flag || slice.bottom_field_flag) m_counts.bottom = static_cast<int32_t>(bottom);
}

// Once it is decoded, a picture with memory operation 5 counts as frame_num 0, and its lower order count as 0.
void PictureOrder::Rebase(const SliceHeader& slice) {
  m_prevFrameNum = 0;
  m_prevFrameNumOffset = 0;
  m_prevPicOrderCntMsb = 0;
  // A frame with top 10 and bottom 8 leaves 2, its top count once the lower is taken as 0. The
  // subtraction is done in 64 bits, so it cannot overflow.
  m_prevPicOrderCntLsb = slice.field_pic_flag ? 0 : int64_t{m_counts.top} - std::min(m_counts.top, m_counts.bottom);
}

}  // namespace zev::h264
