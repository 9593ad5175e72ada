// The two anchors that the pictures of MPEG-2, MPEG-1, WMV3, VC-1 and MPEG-4 name as their references, by the index of
// their surfaces. Plain C++; the submitting thread.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/dxva/picture.h"
#include "decoder/dxva/structures.h"

namespace zev::dxva {

// What a picture predicts from, as its parameters tell the driver.
enum class Prediction { None, Forward, Both };

// The surfaces of a picture's references, kNoReference where it has none.
struct References {
  uint16_t forward = kNoReference;
  uint16_t backward = kNoReference;
};

// A picture never names its own surface, and names kNoReference only where it predicts from nothing. One that would
// predict from an anchor that was never decoded (after a start or a flush) or was lost (refused by the driver, or left
// out itself) is left out, up to the next intra picture and the B pictures that still need the anchor before it.
class AnchorPair {
 public:
  // Once for each picture, before it takes a surface: whether it has every reference that it would name. One that has
  // not is left out, and when it is an anchor, it is lost for the pictures after it. A second field is left out with
  // its first.
  bool Admit(Prediction prediction, bool secondField);

  // Fills in the two reference indices of an admitted picture: a forward one from the newer anchor, both from the
  // older one and the newer one. The first field of an anchor frame has made its own surface the newer anchor, so its
  // second field predicts forward from the anchor before, or the stand-in for it, and the driver finds the first field
  // in the surface that it decodes into. A B picture without an anchor before its newer one (a closed group's, after a
  // start) names the newer one for both.
  References Name(Prediction prediction, bool secondField) const;
  void Name(Prediction prediction, bool secondField, PictureParameters& parameters) const;

  // Before an anchor frame is submitted into the surface of `index`, at its first field. When the submission fails,
  // the engine forgets the surface. `standIn`: see NeedsStandIn.
  void Move(uint16_t index, uint16_t standIn = kNoReference);

  // Whether the picture is the intra first field of a frame that has no anchor before it for a predicted second field
  // to name. It is then decoded alone into another surface as well, which that second field names in its place; the
  // stand-in is no anchor for any other picture. Whether the second field predicts is not known yet.
  bool NeedsStandIn(const Picture& picture) const {
    return picture.IsField() && !picture.secondField && picture.type == PictureType::Intra && !m_newer.IsThere();
  }

  void Clear();

  // An anchor that never reaches the driver, as a refused picture of a kind that it cannot decode: what predicts from
  // it is left out as from an anchor that was left out.
  void Lose() { LeaveOut(Prediction::Forward, /*secondField=*/false); }

  // The surfaces that a later picture may still name.
  std::vector<int32_t> Surfaces() const;

  // The picture in that surface was lost.
  void Forget(int32_t index);

 private:
  bool HasReferences(Prediction prediction, bool secondField) const;
  void LeaveOut(Prediction prediction, bool secondField);

  struct Anchor {
    uint16_t index = kNoReference;
    bool lost = false;  // kNoReference with it: there was an anchor, but it cannot be named

    bool IsThere() const { return index != kNoReference; }
  };

  Anchor m_older;
  Anchor m_newer;
  bool m_lostFirstField = false;      // the last first field was left out
  uint16_t m_standIn = kNoReference;  // for the second field of the newer anchor alone
};

}  // namespace zev::dxva
