// The two anchors that the pictures of MPEG-2, MPEG-1, WMV3 and VC-1 name as their references, by the index of their
// surfaces. Plain C++; the submitting thread.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/dxva/structures.h"

namespace zev::dxva {

// What a picture predicts from, as its parameters tell the driver.
enum class Prediction { None, Forward, Both };

class AnchorPair {
 public:
  // Fills in the two reference indices of a picture, kNoReference where there is none: a forward one from the newer
  // anchor, both from the older one and the newer one. The first field of an anchor frame has made its own surface the
  // newer anchor, so its second field predicts forward from the anchor before, and the driver finds the first field in
  // the surface that it decodes into.
  void Name(Prediction prediction, bool secondField, PictureParameters& parameters) const;

  // After an anchor was submitted into the surface of `index`.
  void Move(uint16_t index);

  void Clear();

  // The surfaces that a later picture may still name.
  std::vector<int32_t> Surfaces() const;

  // The picture in that surface was lost.
  void Forget(int32_t index);

 private:
  // Both the same after the first anchor.
  uint16_t m_older = kNoReference;
  uint16_t m_newer = kNoReference;
  bool m_lostNewer = false;  // the newer anchor did not reach its surface
};

}  // namespace zev::dxva
