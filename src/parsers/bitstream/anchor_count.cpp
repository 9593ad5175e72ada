#include "parsers/bitstream/anchor_count.h"

#include <algorithm>

#include "base/check.h"

namespace zev {

bool AnchorCount::Admits(Picture picture, bool backwardOnly, const wchar_t* scope) {
  const wchar_t* const kTraceScope = scope;
  switch (picture) {
    case Picture::Anchor: m_fields = std::min(m_fields + 2, kBothAnchors); return true;
    case Picture::AnchorField: m_fields = std::min(m_fields + 1, kBothAnchors); return true;
    case Picture::Intra: return true;
    case Picture::Bidirectional: break;
  }
  if (!LacksAnAnchor() || backwardOnly) return true;
  ZEV_TRACE(ZEV_TRACE_INFO, L"Left out a B picture that predicts from a picture before the start of the stream");
  return false;
}

}  // namespace zev
