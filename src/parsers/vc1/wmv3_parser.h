// The parser for SMPTE 421M without start codes: the sequence header is the extradata, and every input is one frame.
// Plain C++; one thread at a time.
#pragma once

#include "parsers/vc1/picture_header.h"
#include "parsers/vc1/record_queue.h"
#include "zev/types.h"

namespace zev::vc1 {

class Wmv3Parser {
 public:
  static constexpr wchar_t kTraceScope[] = L"WMVParser";

  // The simple and main profiles leave the size to the container. Call it before ReadExtraData.
  void SetContainerSize(ZEVSize size) { m_size = m_containerSize = size; }

  // A header that is cut short changes nothing.
  void ReadExtraData(ByteSpan data);

  // Replaces whatever is queued with the frame, which must stay valid until it has left the queue.
  ZEV_RESULT ParseInput(ByteSpan frame);

  RecordQueue& Records() { return m_records; }

  // The next input does not continue the earlier ones, as after a seek: no frame before it is a reference.
  void Flush() { m_anchors.Reset(); }

  // -1 for what is not known.
  ZEVSize GetSize() const { return {m_size.width != 0 ? m_size.width : -1, m_size.height != 0 ? m_size.height : -1}; }

 private:
  ZEVSize m_containerSize = {};
  ZEVSize m_size = {};
  ZEVVC1Sequence m_sequence = {};
  Quantizer m_sequenceQuantizer = Quantizer::Implicit;
  ZEVVC1Picture m_picture = {};
  AnchorCount m_anchors;
  RecordQueue m_records;
};

}  // namespace zev::vc1
