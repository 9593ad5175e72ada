/*
 * Gives each picture a verdict, either from Judge or carried over from m_lastBaseView, and turns
 * it into an Admission. Until a picture starts the stream, Judge asks Starts, which keeps the
 * awaited frame_num and, at a start elsewhere than at an IDR picture, the order count that later
 * pictures are measured against. A second field and a non-base view are matched to the last base
 * view alone, so the calls must follow decoding order.
 */
#include "parsers/h264/random_access.h"

#include <algorithm>

#include "base/check.h"
#include "parsers/h264/diagnostics.h"

namespace zev::h264 {

Admission RandomAccess::Admit(const PictureSummary& picture) {
  const SliceHeader& slice = picture.slice;
  Verdict verdict = Verdict::BeforeStart;
  // Another view is not judged and leaves m_lastBaseView alone, so that the base view's second
  // field still finds its first. With no base view yet, the verdict stays BeforeStart.
  if (slice.view_id) {
    if (m_lastBaseView) verdict = m_lastBaseView->verdict;
  } else if (m_lastBaseView && CompletesFrame(slice, *m_lastBaseView)) {
    verdict = m_lastBaseView->verdict;
    // A frame that starts the stream precedes on the screen what its lower count precedes.
    if (verdict == Verdict::Admitted && m_startOrderCount) {
      m_startOrderCount = std::min(*m_startOrderCount, picture.orderCount);
    }
    // Otherwise a third field with the same frame_num and the second's parity would pass for a
    // second one too.
    m_lastBaseView->awaitsSecondField = false;
  } else {
    verdict = Judge(picture);
    m_lastBaseView = {verdict, slice.field_pic_flag, slice.bottom_field_flag, slice.frame_num};
  }
  if (verdict != Verdict::Admitted) Trace(verdict, picture);
  switch (verdict) {
    case Verdict::Admitted: return Admission::Shown;
    case Verdict::BeforeRecoveryPoint: return Admission::Hidden;
    case Verdict::BeforeStart:
    case Verdict::Leading: return Admission::LeftOut;
  }
  return Admission::LeftOut;
}

RandomAccess::Verdict RandomAccess::Judge(const PictureSummary& picture) {
  // Starts changes state, and is asked only until it has once said yes.
  if (!m_started && !Starts(picture)) {
    return m_recoveryFrameNum ? Verdict::BeforeRecoveryPoint : Verdict::BeforeStart;
  }
  // Such a picture follows on the screen all that came before it, and so does all that comes after it.
  if (picture.slice.IdrPicFlag || picture.slice.UnmarksAllReferences()) {
    // Counts from before a restart do not compare with those after it: with 40 kept, a picture
    // counted 2 would be taken for a leading one.
    m_startOrderCount.reset();
    return Verdict::Admitted;
  }
  return m_startOrderCount && picture.orderCount < *m_startOrderCount ? Verdict::Leading : Verdict::Admitted;
}

bool RandomAccess::Starts(const PictureSummary& picture) {
  const SliceHeader& slice = picture.slice;
  if (picture.recoveryPoint && !slice.IdrPicFlag) {
    // H.264 D.2.8: counted in frame_num. Of two messages the one whose picture comes first stands.
    const int32_t maxFrameNum = MaxFrameNum(*slice.pSps);
    // frame_num wraps: with a maximum of 16, a count of 5 from frame_num 14 names 19 % 16 = 3, at
    // a distance of (3 - 14 + 16) % 16 = 5. An awaited 1 is at distance 3 and stays.
    const int32_t named = (slice.frame_num + picture.recoveryPoint->recovery_frame_cnt) % maxFrameNum;
    const auto distance = [&](int32_t frameNum) { return (frameNum - slice.frame_num + maxFrameNum) % maxFrameNum; };
    if (!m_recoveryFrameNum || distance(named) < distance(*m_recoveryFrameNum)) m_recoveryFrameNum = named;
  }
  // A non-reference picture can share its frame_num with the reference picture that follows, so it
  // does not end the wait. An empty m_recoveryFrameNum equals no frame_num.
  const bool reachesRecoveryPoint = slice.IsReference() && slice.frame_num == m_recoveryFrameNum;
  const bool startsAtIntra = picture.isIntra && !m_recoveryFrameNum;
  if (!slice.IdrPicFlag && !reachesRecoveryPoint && !startsAtIntra) return false;

  if (startsAtIntra && !reachesRecoveryPoint && !slice.IdrPicFlag) {
    ZEV_TRACE(ZEV_TRACE_INFO, L"The stream starts at an I picture, since no IDR picture or recovery point came first");
  }
  m_started = true;
  m_recoveryFrameNum.reset();
  if (!slice.IdrPicFlag) m_startOrderCount = picture.orderCount;
  return true;
}

// The second field of a frame has the other parity and the first field's frame_num.
bool RandomAccess::CompletesFrame(const SliceHeader& slice, const LastPicture& last) {
  return last.awaitsSecondField && slice.field_pic_flag && slice.bottom_field_flag != last.bottom_field_flag &&
         slice.frame_num == last.frame_num;
}

void RandomAccess::Trace(Verdict verdict, const PictureSummary& picture) {
  switch (verdict) {
    case Verdict::BeforeStart:
      ZEV_TRACE(ZEV_TRACE_INFO,
                L"Left out a picture that may predict from before the start of the stream: no IDR picture, recovery "
                L"point or I picture has come since");
      break;
    case Verdict::BeforeRecoveryPoint:
      ZEV_TRACE(ZEV_TRACE_INFO,
                L"Decodes the picture with frame_num %d, which comes before the picture that the recovery point names, "
                L"but does not show it",
                picture.slice.frame_num);
      break;
    case Verdict::Leading:
      ZEV_TRACE(ZEV_TRACE_INFO,
                L"Left out a picture that precedes the stream's first picture on the screen, and so predicts from "
                L"before the start of the stream");
      break;
    case Verdict::Admitted: break;
  }
}

}  // namespace zev::h264
