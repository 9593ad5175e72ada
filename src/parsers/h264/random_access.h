// Which pictures of an H.264 stream reach the decoder when the stream starts, or goes on after a flush, elsewhere than
// at an IDR picture. Plain C++; one thread at a time.
//
// Until an IDR picture, or the picture that a recovery point message names (H.264 D.2.8), every picture may predict
// from pictures that the decoder never had, and a driver would make it from whatever their surfaces held. They are
// left out, and so are the pictures behind the named one that precede it on the screen: its leading pictures, which
// predict from the pictures before it as well. From the recovery point's own picture up to the named one, the pictures
// are decoded but not shown: they are wrong in places, but the named picture and those after it predict from them,
// and are right only when the decoder has them. A stream that has come with neither starts at an I picture, and leaves
// out the pictures that precede that on the screen in the same way.
#pragma once

#include <cstdint>
#include <optional>

#include "parsers/h264/sei.h"
#include "parsers/h264/slice_header.h"

namespace zev::h264 {

// What the admission of a picture rests on.
struct PictureSummary {
  const SliceHeader& slice;                    // its last
  bool isIntra;                                // every slice is an I or SI slice
  int32_t orderCount;                          // of the frame, or of the field
  std::optional<RecoveryPoint> recoveryPoint;  // of its access unit
};

// What becomes of a picture.
enum class Admission {
  LeftOut,
  Hidden,  // decoded, for the pictures that predict from it, but never shown
  Shown,
};

class RandomAccess {
 public:
  // Once for each picture, in decode order. The trace says why a picture is left out or hidden.
  Admission Admit(const PictureSummary& picture);

  // The next picture does not continue the stream.
  void Reset() { *this = {}; }

 private:
  enum class Verdict { Admitted, BeforeStart, BeforeRecoveryPoint, Leading };

  // The first field of a frame decides for the second, and the base view of an access unit for its other view.
  struct LastPicture {
    Verdict verdict;
    bool awaitsSecondField;
    bool bottom_field_flag;
    int32_t frame_num;
  };

  Verdict Judge(const PictureSummary& picture);
  bool Starts(const PictureSummary& picture);
  static bool CompletesFrame(const SliceHeader& slice, const LastPicture& last);
  static void Trace(Verdict verdict, const PictureSummary& picture);

  bool m_started = false;
  std::optional<int32_t> m_recoveryFrameNum;  // of the picture that a recovery point named, while it is awaited
  std::optional<int32_t> m_startOrderCount;   // of a start elsewhere than at an IDR picture, until the counts restart
  std::optional<LastPicture> m_lastBaseView;
};

}  // namespace zev::h264
