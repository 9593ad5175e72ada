// Follows the times of a layer's VOPs and derives from them the distances by which a B-VOP scales its motion vectors
// (ISO/IEC 14496-2, 6.3.5 and 7.6.9.5). Plain C++; one thread at a time.
#pragma once

#include <cstdint>

#include "zev/parsed_data_mpeg4.h"

namespace zev::mpeg4 {

class VopClock {
 public:
  // The time code of a group of VOPs, from which the next reference and its B-VOPs count their seconds.
  void StartGroup(uint32_t seconds) { m_timeBase = seconds; }

  // For every VOP in coding order, also those that are not decoded.
  void Advance(const ZEVMPEG4Vol& vol, const ZEVMPEG4Vop& vop);

  const ZEVMPEG4Distances& Distances() const { return m_distances; }

 private:
  static constexpr int64_t kUnknown = -1;

  void AdvanceToReference(int64_t time, bool coded);
  void MeasureFields(int64_t time);

  // In seconds: of the latest reference, and of the one before it.
  uint32_t m_timeBase = 0;
  uint32_t m_lastTimeBase = 0;

  // In ticks, which outgrow 32 bits within a day.
  int64_t m_pastTime = kUnknown;
  int64_t m_futureTime = kUnknown;
  int64_t m_framePeriod = kUnknown;  // Tframe: the first B-VOP's distance from its past reference

  bool m_futureCoded = false;
  ZEVMPEG4Distances m_distances = {};
};

}  // namespace zev::mpeg4
