// Which B pictures have both of their references, for the codecs whose B pictures predict from the anchor pictures (I
// and P) on either side of them in display order. Plain C++; one thread at a time.
//
// A stream that starts at an I picture, or goes on there after a seek, may go on with B pictures that precede that I
// picture in display order: they predict also from the anchor before it, which the decoder never had, and a driver
// would make them from whatever that surface held. They are left out until a second anchor has come.
#pragma once

#include <cstdint>

namespace zev {

class AnchorCount {
 public:
  enum class Picture {
    Anchor,         // an I or P frame, or a pair of such fields
    AnchorField,    // one of such a pair, in an input of its own
    Bidirectional,  // predicts from the anchors on both sides
    Intra,          // another picture that predicts from nothing before it
  };

  // Once for each picture, in decode order. False for one that is to be left out, with a trace line under `scope`.
  // `backwardOnly`: the stream says that its leading B pictures predict from the next anchor alone.
  bool Admits(Picture picture, bool backwardOnly, const wchar_t* scope);

  // Whether the next B picture would be left out unless it predicts backward only.
  bool LacksAnAnchor() const { return m_fields < kBothAnchors; }

  // The next input does not continue the stream.
  void Reset() { m_fields = 0; }

 private:
  static constexpr int32_t kBothAnchors = 4;  // in fields

  int32_t m_fields = 0;  // of anchors, counting a frame as two
};

}  // namespace zev
