#include "parsers/bitstream/anchor_count.h"

#include <algorithm>
#include <utility>

#include "base/check.h"

namespace zev {

bool AnchorCount::Admits(Picture picture, const wchar_t* scope) {
  const wchar_t* const kTraceScope = scope;
  const bool intra = picture == Picture::Intra || picture == Picture::IntraField;
  if (std::exchange(m_atGroupStart, false) && !intra) m_closedGroup = false;
  switch (picture) {
    case Picture::Intra: return AdmitsAnchor(true, 2, scope);
    case Picture::Predicted: return AdmitsAnchor(false, 2, scope);
    case Picture::IntraField: return AdmitsAnchor(true, 1, scope);
    case Picture::PredictedField: return AdmitsAnchor(false, 1, scope);
    case Picture::Still: return true;
    case Picture::Bidirectional: break;
  }
  // Backward only, a B picture still needs the whole anchor after it.
  if (m_fields >= (m_closedGroup ? kOneAnchor : kBothAnchors)) return true;
  ZEV_TRACE(ZEV_TRACE_INFO, L"Left out a B picture that predicts from a picture before the start of the stream");
  return false;
}

// Only an I picture begins the count: before it, every anchor predicts from one that the decoder never had.
bool AnchorCount::AdmitsAnchor(bool intra, int32_t fields, const wchar_t* scope) {
  const wchar_t* const kTraceScope = scope;
  if (!intra && m_fields == 0) {
    ZEV_TRACE(ZEV_TRACE_INFO, L"Left out a P picture that predicts from a picture before the start of the stream");
    return false;
  }
  m_fields = std::min(m_fields + fields, kBothAnchors);
  return true;
}

}  // namespace zev
