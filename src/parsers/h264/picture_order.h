// The decoding process for picture order counts, H.264 8.2.1. Plain C++; one thread at a time.
#pragma once

#include <cstdint>

#include "parsers/h264/slice_header.h"

namespace zev::h264 {

struct OrderCounts {
  int32_t top = 0;
  int32_t bottom = 0;
};

class PictureOrder {
 public:
  // Takes the first slice of each picture, in decoding order. A field leaves the other field's count as it was.
  OrderCounts DecodePOC(const SliceHeader& slice);

 private:
  // A hostile stream can drive the sums beyond 32 bits, so they are formed modulo 2^32.
  using Count = uint32_t;

  void DecodeType0(const SliceHeader& slice);
  void DecodeType1(const SliceHeader& slice);
  void DecodeType2(const SliceHeader& slice);
  Count AdvanceFrameNum(const SliceHeader& slice);
  void SetCounts(const SliceHeader& slice, Count top, Count bottom);
  void Rebase(const SliceHeader& slice);

  OrderCounts m_counts;
  Count m_prevPicOrderCntMsb = 0;
  int64_t m_prevPicOrderCntLsb = 0;
  Count m_prevFrameNumOffset = 0;
  int32_t m_prevFrameNum = 0;
};

}  // namespace zev::h264
