/*
 * Gives pictures a display key from their type alone, and keeps for each view the first field that
 * still waits for its partner. PlaceSecondField reads the picture last given to Remember, so
 * Remember has to run between the two fields of a frame.
 */
#include "decoder/dxva/picture.h"

#include <algorithm>

namespace zev::dxva {

bool PictureHistory::AwaitsField(PictureStructure field, int32_t viewId) const {
  const PictureStructure waiting = m_waitingFields[ViewIndex(viewId)];
  return (waiting == PictureStructure::TopField && field == PictureStructure::BottomField) ||
         (waiting == PictureStructure::BottomField && field == PictureStructure::TopField);
}

void PictureHistory::PlaceByType(Picture& picture) {
  if (picture.type == PictureType::Bidirectional) {
    // A long run shares the last key below its anchor; decode order, which is its display order, breaks the tie.
    picture.key = std::min(++m_betweenKey, m_ceiling - 1);
    return;
  }
  // From the initial state, I P B B in decode order get the keys 8, 16, 9 and 10, so they leave as
  // I B B P.
  m_betweenKey = m_anchorKey;
  m_anchorKey += kAnchorStep;
  picture.key = m_ceiling = m_anchorKey;
}

void PictureHistory::PlaceSecondField(Picture& picture) {
  ++m_anchorKey;
  ++m_betweenKey;
  picture.key = m_previous.key + 1;
  if (m_previous.type == PictureType::Bidirectional) {
    picture.key = std::min(picture.key, m_ceiling - 1);
  } else {
    m_ceiling = picture.key;
  }
}

void PictureHistory::Remember(const Picture& picture) {
  m_previous = picture;
  const bool isFirstField = picture.IsField() && !picture.secondField;
  m_waitingFields[ViewIndex(picture.viewId)] = isFirstField ? picture.structure : PictureStructure::Unknown;
}

}  // namespace zev::dxva
