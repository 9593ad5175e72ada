#include "parsers/h265/picture_order.h"

#include "parsers/bitstream/order_count.h"

namespace zev::h265 {

int32_t PictureOrder::Advance(const NalUnit& slice, int32_t slice_pic_order_cnt_lsb, int32_t MaxPicOrderCntLsb) {
  const bool startsSequence = StartsSequence(slice);
  if (slice.IsIrap()) {
    m_inSequence = true;
    m_lastIrapStartedSequence = startsSequence;
  }

  const int32_t prevLsb = m_prevTid0OrderCount & (MaxPicOrderCntLsb - 1);
  const int64_t prevMsb = m_prevTid0OrderCount - prevLsb;
  const int64_t msb =
      startsSequence ? 0 : prevMsb + OrderCountMsbStep(prevLsb, slice_pic_order_cnt_lsb, MaxPicOrderCntLsb);
  const auto orderCount = static_cast<int32_t>(msb + slice_pic_order_cnt_lsb);  // a lawless stream wraps around

  // Only a picture that no thinning of the stream removes can be relied on by the next.
  if (slice.TemporalId() == 0 && !slice.IsLeading() && !slice.IsSubLayerNonReference()) {
    m_prevTid0OrderCount = orderCount;
  }
  return orderCount;
}

}  // namespace zev::h265
