// What the decoder needs to know of a coded picture to pair its fields and to put it in display order. Plain C++; the
// submitting thread.
#pragma once

#include <array>
#include <cstdint>

#include "zev/types.h"

namespace zev::dxva {

enum class PictureType : int32_t { Unknown = 0, Intra = 1, Predicted = 2, Bidirectional = 3 };

enum class PictureStructure : int32_t {
  Unknown = 0,
  TopField = 1,
  BottomField = 2,
  Frame = 3,
  TopFirst = 4,  // both fields in one picture
  BottomFirst = 5,
  TopBottomTop = 6,
  BottomTopBottom = 7,
};

// A stereo stream has a base view, 0, and one more. Every other view id shares the second one's state.
inline constexpr int32_t kViewCount = 2;
constexpr size_t ViewIndex(int32_t viewId) { return viewId == 0 ? 0 : 1; }

// The reorder count of the codecs whose pictures are placed by their type.
inline constexpr int32_t kAnchorReorderCount = 4;

// A frame or a single field, as its builder classified it.
struct Picture {
  PictureType type = PictureType::Unknown;
  PictureStructure structure = PictureStructure::Frame;

  // This field goes into the surface of the field before it in its view. A first field without such a successor comes
  // out alone; a second field whose first one failed or was flushed is refused.
  bool secondField = false;

  // Within a sequence pictures leave in the order of their keys, however large, and in decode order when those are
  // equal. A pair of fields has the key of the second.
  int64_t key = 0;

  // It comes after every earlier picture, whatever the keys. In a stereo stream only the base view says so.
  bool sequenceStart = false;

  // The same, and the pictures that are ready now leave without waiting for more.
  bool outputPriority = false;

  // It names a reference that was never decoded, or was lost: it is not submitted, and comes out as no picture.
  bool leftOut = false;

  // It is decoded, and kept for the pictures that predict from it, but never leaves: its record says that it is not to
  // be shown. The fields of a frame agree.
  bool hidden = false;

  int32_t reorderCount = 0;  // how many ready pictures are held back for one that may yet precede them
  int32_t viewId = 0;
  ZEVRect crop = {};  // all zero: the whole frame

  bool IsField() const { return structure == PictureStructure::TopField || structure == PictureStructure::BottomField; }
};

// What the classification of one picture leaves for the next.
class PictureHistory {
 public:
  // Before the first picture: key 0 and an unknown type and structure.
  const Picture& Previous() const { return m_previous; }

  // Whether the last picture of the view is a first field of the parity opposite to `field`. Never so after a flush,
  // a drain or a new size.
  bool AwaitsField(PictureStructure field, int32_t viewId = 0) const;

  // Sets the key from the type, for the codecs that have no picture order count: an intra or predicted picture (an
  // anchor) follows all before it; any number of bidirectional ones go between the last two anchors.
  void PlaceByType(Picture& picture);

  // Sets the key of a second field from that of its first, for the same codecs.
  void PlaceSecondField(Picture& picture);

  // These two are the engine's.
  void Remember(const Picture& picture);
  void ForgetWaitingFields() { m_waitingFields = {}; }

 private:
  static constexpr int64_t kAnchorStep = 8;

  Picture m_previous = {.structure = PictureStructure::Unknown};
  std::array<PictureStructure, kViewCount> m_waitingFields = {};
  int64_t m_anchorKey = 0;
  int64_t m_betweenKey = 0;
  int64_t m_ceiling = kAnchorStep;  // the key that the last anchor picture really has
};

}  // namespace zev::dxva
