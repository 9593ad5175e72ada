#include "decoder/output_clock.h"

#include <algorithm>

#include "base/os.h"

namespace zev {
namespace {

bool IsSingleField(ZEV_FRAME_TYPE frameType) {
  return frameType == ZEV_FRAME_FIELD_TOP || frameType == ZEV_FRAME_FIELD_BOTTOM;
}

// 0 for a rate that is unknown, or so small that no time can hold its period.
int64_t PeriodOf(double frameRate) {
  constexpr double kSmallestRate = 1e-9;
  return frameRate >= kSmallestRate ? static_cast<int64_t>(kTicksPerSecond / frameRate) : 0;
}

}  // namespace

void OutputClock::AddPicture(Timestamp time) {
  if (m_mode != ZEV_TIMESTAMP_PRESENTATION) m_list.push_back(time);
}

void OutputClock::ContinuePicture(int64_t pts) {
  if (!m_list.empty()) m_list.back().pts = pts;
}

void OutputClock::AbandonPicture() {
  if (!m_list.empty()) m_list.pop_back();
}

Timestamp OutputClock::Take(Timestamp own, ZEV_FRAME_TYPE frameType) {
  Timestamp time = own;
  if (!m_list.empty()) {
    const bool sorted = m_mode == ZEV_TIMESTAMP_SORT;
    const auto entry = sorted ? std::ranges::min_element(m_list, {}, &Timestamp::pts) : m_list.begin();
    time = *entry;
    m_list.erase(entry);
  }
  if (time.duration == 0) time.duration = PeriodOf(m_frameRate) / (IsSingleField(frameType) ? 2 : 1);
  return time;
}

Timestamp OutputClock::PairViews(Timestamp time, int32_t viewId) {
  if (viewId != 0 && viewId != 1) return time;
  if (m_firstView && m_firstView->viewId != viewId && m_firstView->time.pts != -1) {
    time = m_firstView->time;
    m_firstView.reset();
  } else {
    m_firstView = {viewId, time};
  }
  return time;
}

void OutputClock::Clear() {
  m_list.clear();
  m_firstView.reset();
}

ZEV_FRAME_TYPE MarkView(ZEV_FRAME_TYPE frameType, int32_t viewId) {
  constexpr int32_t kBaseView = 0x30000000;
  constexpr int32_t kOtherView = 0x50000000;
  if (IsSingleField(frameType)) return frameType;
  return static_cast<ZEV_FRAME_TYPE>(frameType | (viewId == 0 ? kBaseView : kOtherView));
}

}  // namespace zev
