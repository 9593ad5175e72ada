/*
 * Handles streams whose input is one bare frame, giving at most one record each. ReadExtraData
 * must come first, since the profile it stores decides how ParseInput reads a frame's header.
 * m_anchors then admits the picture to the queue or has it left out.
 */
#include "parsers/vc1/wmv3_parser.h"

#include <algorithm>

#include "base/check.h"
#include "base/math.h"
#include "parsers/vc1/sequence_header.h"

namespace zev::vc1 {
namespace {

// A part of a macroblock counts as a whole one: 1080 pixels give 68. Negative sizes give 0.
uint16_t MacroblocksIn(int32_t pixels) { return std::min<int32_t>(CeilDiv(std::max(pixels, 0), 16), UINT16_MAX); }

}  // namespace

void Wmv3Parser::ReadExtraData(ByteSpan data) {
  BitParser reader(data);
  ZEVVC1Sequence sequence = m_sequence;
  ZEVSize size = m_size;
  ReadSequenceHeader(reader, sequence);

  if (sequence.PROFILE == ZEV_VC1_PROFILE_ADVANCED) {
    size = AtLeast(size, sequence.advanced);
  } else {
    ZEVVC1SimpleMainSequence& header = sequence.simpleMain;
    if (header.RES_SM) {  // a sprite, which has a size of its own
      size.width = static_cast<int32_t>(reader.GetBits(11));
      size.height = static_cast<int32_t>(reader.GetBits(11));
    } else {
      header.RESERVED6 = reader.GetFlag();
    }
    // Taken from the container, whose size must therefore be set before the extradata is read.
    header.width = MacroblocksIn(m_containerSize.width);
    header.height = MacroblocksIn(m_containerSize.height);
  }
  if (!reader.Ok()) {
    ZEV_TRACE(ZEV_TRACE_WARNING, L"Ignoring a sequence header that is cut short");
    return;
  }

  m_sequence = sequence;
  m_size = size;
  if (sequence.PROFILE != ZEV_VC1_PROFILE_ADVANCED) {
    // Saved because ReadSimpleMainPicture writes each picture's kind over QUANTIZER in m_sequence;
    // the next picture still needs the sequence's mode.
    m_sequenceQuantizer = static_cast<Quantizer>(sequence.simpleMain.QUANTIZER);
  }
}

ZEV_RESULT Wmv3Parser::ParseInput(ByteSpan frame) {
  m_records.Clear();
  if (m_sequence.PROFILE == ZEV_VC1_PROFILE_ADVANCED) {
    ReadAdvancedPicture(frame, m_sequence.advanced, m_picture);
  } else {
    ReadSimpleMainPicture(frame, m_sequenceQuantizer, m_sequence.simpleMain, m_picture);
  }
  if (!m_anchors.Admits(AnchorKindOf(m_picture), kTraceScope)) {
    m_records.LeaveOut();
    return ZEV_OK;
  }
  ZEV_CHECK(m_records.Push(m_sequence, m_picture, {frame}), ZEV_FAIL, L"The frame is larger than a record");
  return ZEV_OK;
}

}  // namespace zev::vc1
