/*
 * Pictures wait here as views of the input and become flat records one at a time. Push takes a
 * picture only if its pieces fit, and Pop relies on that when it copies them with no further
 * check. Frame numbers are given in Push, so a refused picture uses none, and they run on across
 * Clear.
 */
#include "parsers/vc1/record_queue.h"

#include <algorithm>

#include "base/math.h"

namespace zev::vc1 {

bool RecordQueue::Push(const ZEVVC1Sequence& sequence, const ZEVVC1Picture& picture, std::vector<ByteSpan> pieces,
                       size_t capacity) {
  // Room is counted down, not sizes added up, so nothing can overflow: of 100 bytes, a piece of 4
  // leaves 96, and one of 97 is then refused.
  size_t room = std::min<size_t>(capacity, ZEVParsedDataVC1::kMaxBitstreamSize);
  for (const ByteSpan piece : pieces) {
    if (piece.size() > room) return false;
    room -= piece.size();
  }
  if (m_entries.size() == kMaxEntries) return false;
  m_entries.push_back({m_nextFrameNumber, sequence, picture, std::move(pieces)});
  ++m_nextFrameNumber;
  return true;
}

ZEV_RESULT RecordQueue::Pop(RecordOutput& output) {
  if (m_entries.empty()) return ZEV_FAIL;
  auto* pRecord = output.Create<ZEVParsedDataVC1>();
  if (pRecord == nullptr) return ZEV_OUT_OF_MEMORY;

  const Entry& entry = m_entries.front();
  pRecord->sliceCount = 1;
  pRecord->frameNumber = entry.frameNumber;
  pRecord->sequence = entry.sequence;
  pRecord->picture = entry.picture;

  uint8_t* pEnd = pRecord->bitstream;
  for (const ByteSpan piece : entry.pieces) pEnd = std::copy(piece.begin(), piece.end(), pEnd);
  const auto size = static_cast<uint32_t>(pEnd - pRecord->bitstream);
  pRecord->bitstreamSize = AlignUp(size, ZEVParsedDataVC1::kBitstreamAlignment);
  std::fill_n(pEnd, pRecord->bitstreamSize - size, 0);

  m_entries.pop_front();
  return m_entries.empty() ? ZEV_OK : ZEV_REPEAT;
}

}  // namespace zev::vc1
