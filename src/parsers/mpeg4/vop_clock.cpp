#include "parsers/mpeg4/vop_clock.h"

#include "base/check.h"
#include "parsers/mpeg4/syntax.h"

namespace zev::mpeg4 {

void VopClock::Advance(const ZEVMPEG4Vol& vol, const ZEVMPEG4Vop& vop) {
  const auto ticks = [&](uint32_t seconds) {
    return int64_t{seconds} * vol.vop_time_increment_resolution + vop.vop_time_increment;
  };
  if (vop.vop_coding_type != ZEV_MPEG4_VOP_B) {
    m_lastTimeBase = m_timeBase;
    m_timeBase += vop.modulo_time_base;
    return AdvanceToReference(ticks(m_timeBase), vop.vop_coded != 0);
  }
  const int64_t time = ticks(m_lastTimeBase + vop.modulo_time_base);
  m_distances.frameTRB = static_cast<int32_t>(time - m_pastTime);
  if (vol.interlaced) MeasureFields(time);
}

void VopClock::AdvanceToReference(int64_t time, bool coded) {
  // A VOP that is not coded never becomes a past reference: P- and B-VOPs refer to the latest reference VOP whose
  // vop_coded is 1 (7.6.7). Behind a packed pair it repeats the time of the real one.
  if (m_futureCoded) m_pastTime = m_futureTime;
  m_futureTime = time;
  m_futureCoded = coded;
  if (time != m_pastTime) m_distances.frameTRD = static_cast<int32_t>(time - m_pastTime);
}

// 7.7.2.2
void VopClock::MeasureFields(int64_t time) {
  if (m_framePeriod == kUnknown) m_framePeriod = time - m_pastTime;
  if (m_pastTime < 0 || m_futureTime < 0 || m_framePeriod < 0) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"WARRNING: potential error for trb/trd, just check if you have artifacts in this case");
  }
  const auto nearestFrame = [period = m_framePeriod](int64_t ticks) {
    return period != 0 ? (ticks + (period >> 1)) / period : 0;
  };
  m_distances.fieldTRB = static_cast<int32_t>(2 * (nearestFrame(time) - nearestFrame(m_pastTime)));
  m_distances.fieldTRD = static_cast<int32_t>(2 * (nearestFrame(m_futureTime) - nearestFrame(m_pastTime)));
}

}  // namespace zev::mpeg4
