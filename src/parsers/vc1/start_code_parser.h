// The parser for SMPTE 421M with the start codes of its Annex E. A picture never spans two inputs. Plain C++; one
// thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "parsers/bitstream/anchor_count.h"
#include "parsers/vc1/record_queue.h"
#include "zev/types.h"

namespace zev::vc1 {

class StartCodeParser {
 public:
  static constexpr wchar_t kTraceScope[] = L"VC1Parser";

  // The size comes from the stream.
  void SetContainerSize(ZEVSize /*size*/) {}

  // Keeps a copy, whose headers are read just before the next input. Empty data changes nothing.
  void ReadExtraData(ByteSpan data);

  // Replaces whatever is queued with the frames and fields of the input, which must stay valid until they have left
  // the queue. An input that does not begin with a start code is a frame whose container has stripped it. A failure
  // leaves nothing queued.
  ZEV_RESULT ParseInput(ByteSpan input);

  RecordQueue& Records() { return m_records; }

  // The next input does not continue the earlier ones, as after a seek: no picture before it is a reference.
  void Flush() { m_anchors.Reset(); }

  // The largest so far; 0 before the first sequence header.
  ZEVSize GetSize() const { return m_size; }

 private:
  // What the input had last.
  enum class State { NoPicture, EndOfSequence, Frame, Field, Slice };

  void ReadPendingExtraData();
  bool ParseUnits(ByteSpan input);
  bool ParseUnit(uint8_t suffix, ByteSpan payload);
  void ParseHeader(uint8_t suffix, ByteSpan payload);
  void ParseSequenceHeader(ByteSpan header);
  void ParseEntryPoint(ByteSpan header);
  bool BeginFrame(ByteSpan payload);
  bool BeginField(ByteSpan payload);
  void AddSlice(ByteSpan payload);
  bool EndPicture();
  bool InPicture() const { return m_state == State::Frame || m_state == State::Field || m_state == State::Slice; }

  std::vector<uint8_t> m_pendingExtraData;
  ZEVVC1Sequence m_sequence = {};
  ZEVVC1Picture m_picture = {};
  ZEVSize m_size = {};
  size_t m_capacity = ZEVParsedDataVC1::kMaxBitstreamSize;  // bytes of one picture

  State m_state = State::NoPicture;
  std::vector<ByteSpan> m_pieces;  // of the picture that is being collected
  bool m_leavingOut = false;       // that picture
  AnchorCount m_anchors;
  RecordQueue m_records;
};

}  // namespace zev::vc1
