// Gives the pictures that leave the decoder their time, duration and view mark. The decoder's caller serialises calls.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "zev/frame_type.h"
#include "zev/video_decoder.h"

namespace zev {

// In 100-ns units.
struct Timestamp {
  int64_t pts;
  int64_t duration;
};

class OutputClock {
 public:
  void SetMode(ZEV_TIMESTAMP_MODE mode) { m_mode = mode; }
  void SetFrameRate(double framesPerSecond) { m_frameRate = framesPerSecond; }

  // The list holds one entry for each surface that is on its way: a second field only moves its picture's time, and
  // takes the entry with it when it fails.
  void AddPicture(Timestamp time);
  void ContinuePicture(int64_t pts);
  void AbandonPicture();

  // The time of the picture that leaves next, whose input had the time `own`.
  Timestamp Take(Timestamp own, ZEV_FRAME_TYPE frameType);

  // Both views of a stereo picture get the time of the one that leaves first.
  Timestamp PairViews(Timestamp time, int32_t viewId);

  void Clear();

 private:
  struct FirstView {
    int32_t viewId;
    Timestamp time;
  };

  ZEV_TIMESTAMP_MODE m_mode = ZEV_TIMESTAMP_PRESENTATION;
  double m_frameRate = 0.0;
  std::deque<Timestamp> m_list;  // in decode order; empty in presentation mode
  std::optional<FirstView> m_firstView;
};

// Marks a whole picture's frame type as that of the base view or of the other one.
ZEV_FRAME_TYPE MarkView(ZEV_FRAME_TYPE frameType, int32_t viewId);

}  // namespace zev
