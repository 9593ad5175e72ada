/*
 * Keeps the anchors as a shift of two places: Move and LeaveOut push the newer one into the older
 * place, and Forget blanks a surface wherever it stands. The order for a picture is Admit, Name,
 * then Move for an anchor's first field. Moving earlier would make that field name its own
 * surface.
 */
#include "decoder/dxva/anchors.h"

#include <initializer_list>

namespace zev::dxva {

bool AnchorPair::Admit(Prediction prediction, bool secondField) {
  const bool admitted = HasReferences(prediction, secondField);
  if (!admitted) LeaveOut(prediction, secondField);
  if (!secondField) m_lostFirstField = !admitted;
  return admitted;
}

bool AnchorPair::HasReferences(Prediction prediction, bool secondField) const {
  if (secondField && m_lostFirstField) return false;
  switch (prediction) {
    case Prediction::None: return true;
    case Prediction::Forward:
      return m_newer.IsThere() && (!secondField || m_older.IsThere() || m_standIn != kNoReference);
    case Prediction::Both: return m_newer.IsThere() && !m_older.lost;
  }
  return false;
}

References AnchorPair::Name(Prediction prediction, bool secondField) const {
  if (prediction == Prediction::Forward) {
    const uint16_t older = m_older.IsThere() ? m_older.index : m_standIn;
    return {.forward = secondField ? older : m_newer.index};
  }
  if (prediction == Prediction::Both) {
    return {.forward = m_older.IsThere() ? m_older.index : m_newer.index, .backward = m_newer.index};
  }
  return {};
}

void AnchorPair::Name(Prediction prediction, bool secondField, PictureParameters& parameters) const {
  const References references = Name(prediction, secondField);
  parameters.wForwardRefPictureIndex = references.forward;
  parameters.wBackwardRefPictureIndex = references.backward;
}

void AnchorPair::LeaveOut(Prediction prediction, bool secondField) {
  // A B picture is no anchor. The anchor of a left-out second field goes with its first.
  if (prediction == Prediction::Both) return;
  if (secondField) {
    Forget(m_newer.index);
  } else {
    m_older = m_newer;
    m_newer = {.lost = true};
    m_standIn = kNoReference;
  }
}

// An I picture does not end the older anchor's use: the B pictures after it in the stream are shown before it.
void AnchorPair::Move(uint16_t index, uint16_t standIn) {
  m_older = m_newer;
  m_newer = {.index = index};
  m_lostFirstField = false;
  m_standIn = standIn;
}

void AnchorPair::Clear() { *this = {}; }

std::vector<int32_t> AnchorPair::Surfaces() const {
  std::vector<int32_t> surfaces;
  for (const uint16_t index : {m_older.index, m_newer.index, m_standIn}) {
    if (index != kNoReference) surfaces.push_back(index);
  }
  return surfaces;
}

void AnchorPair::Forget(int32_t index) {
  // Empty anchors hold this value too, and would match and be marked as lost.
  if (index == kNoReference) return;
  if (m_older.index == index) m_older = {.lost = true};
  if (m_newer.index == index) {
    m_newer = {.lost = true};
    m_standIn = kNoReference;
  }
  if (m_standIn == index) m_standIn = kNoReference;
}

}  // namespace zev::dxva
