#include "decoder/dxva/anchors.h"

#include <initializer_list>

namespace zev::dxva {

// An I picture does not end the older anchor's use: the B pictures after it in the stream are shown before it. Only
// the first anchor of a stream is also its own older one; after a lost anchor the B pictures have none.
void AnchorPair::Move(uint16_t index) {
  m_older = m_newer != kNoReference || m_lostNewer ? m_newer : index;
  m_newer = index;
  m_lostNewer = false;
}

void AnchorPair::Name(Prediction prediction, bool secondField, PictureParameters& parameters) const {
  parameters.wForwardRefPictureIndex = kNoReference;
  parameters.wBackwardRefPictureIndex = kNoReference;
  if (prediction == Prediction::Forward) parameters.wForwardRefPictureIndex = secondField ? m_older : m_newer;
  if (prediction == Prediction::Both) {
    parameters.wForwardRefPictureIndex = m_older;
    parameters.wBackwardRefPictureIndex = m_newer;
  }
}

void AnchorPair::Clear() {
  m_older = m_newer = kNoReference;
  m_lostNewer = false;
}

std::vector<int32_t> AnchorPair::Surfaces() const {
  std::vector<int32_t> surfaces;
  for (const uint16_t anchor : {m_older, m_newer}) {
    if (anchor != kNoReference) surfaces.push_back(anchor);
  }
  return surfaces;
}

void AnchorPair::Forget(int32_t index) {
  if (m_older == index) m_older = kNoReference;
  if (m_newer == index) {
    m_newer = kNoReference;
    m_lostNewer = true;
  }
}

}  // namespace zev::dxva
