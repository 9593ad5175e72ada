// Which pictures have every reference that they predict from, for the codecs whose P pictures predict from the last
// anchor picture (I or P) and whose B pictures from the anchors on either side of them in display order. Plain C++;
// one thread at a time.
//
// A stream that starts anywhere, or goes on after a seek, may begin with P pictures, whose anchor the decoder never
// had, and the B pictures that follow its first I picture may precede that in display order and predict also from the
// anchor before it. A driver would make them from whatever those surfaces held. So P pictures are left out until an I
// picture has come, and B pictures until a second anchor has, or one when their group is closed.
#pragma once

#include <cstdint>

namespace zev {

class AnchorCount {
 public:
  enum class Picture {
    Intra,           // an I frame, or a pair of fields of which the first is an I field
    Predicted,       // a P frame, or a pair of fields of which the first is a P field
    IntraField,      // an I field of such a pair, in an input of its own
    PredictedField,  // a P field so
    Bidirectional,   // predicts from the anchors on both sides
    Still,           // intra coded, and no anchor: a BI or D picture
  };

  // Once for each picture that the decoder gets unless it is left out, in decode order. False for one that is to be
  // left out, with a trace line under `scope`; such a picture is no anchor.
  bool Admits(Picture picture, const wchar_t* scope);

  // A group of pictures or VOPs, or an entry point, begins. The B pictures that lead a closed one's I picture predict
  // from it alone. A group that another picture follows first is not where the stream began: its I picture was cut
  // away, or the group's header is that of the stream's extradata.
  void StartGroup(bool closed) {
    m_closedGroup = closed;
    m_atGroupStart = true;
  }

  // Whether the next B picture would be left out unless its group is closed.
  bool LacksAnAnchor() const { return m_fields < kBothAnchors; }

  // The next input does not continue the stream, and begins a group of its own, which need not be closed.
  void Reset() {
    m_fields = 0;
    m_closedGroup = m_atGroupStart = false;
  }

 private:
  static constexpr int32_t kOneAnchor = 2;  // in fields
  static constexpr int32_t kBothAnchors = 4;

  bool AdmitsAnchor(bool intra, int32_t fields, const wchar_t* scope);

  int32_t m_fields = 0;  // of anchors since the first I picture after the start, counting a frame as two
  bool m_closedGroup = false;
  bool m_atGroupStart = false;  // no picture has come since
};

}  // namespace zev
