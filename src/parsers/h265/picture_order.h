// Follows the coded video sequences of an H.265 stream and derives each picture's order count. Plain C++; one thread
// at a time.
#pragma once

#include <cstdint>

#include "parsers/h265/nal_unit.h"

namespace zev::h265 {

class PictureOrder {
 public:
  // Whether the next picture, of which this is a slice, leaves all earlier ones behind: NoRaslOutputFlag of H.265
  // 8.1.3.
  bool StartsSequence(const NalUnit& slice) const {
    return slice.IsIrap() && (slice.Type() != NalType::Cra || !m_inSequence);
  }

  // Whether no IRAP picture began the sequence of the next picture yet: after a start, a flush or an end of sequence.
  // Until one does, a picture may predict from pictures that the decoder never had.
  bool IsBeforeFirstIrap() const { return !m_inSequence; }

  // Whether the slice predicts from before the start of its sequence. Such a picture is not meant to be shown. Before
  // the first IRAP picture, the IRAP picture that a RASL picture belongs to was never decoded either.
  bool IsUndecodable(const NalUnit& slice) const {
    return slice.IsRasl() && (m_lastIrapStartedSequence || IsBeforeFirstIrap());
  }

  // H.265 8.3.1; once for each picture. Answers PicOrderCntVal.
  int32_t Advance(const NalUnit& slice, int32_t slice_pic_order_cnt_lsb, int32_t MaxPicOrderCntLsb);

  void EndSequence() { m_inSequence = false; }

 private:
  bool m_inSequence = false;
  bool m_lastIrapStartedSequence = false;
  int32_t m_prevTid0OrderCount = 0;
};

}  // namespace zev::h265
