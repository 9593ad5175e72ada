// The pictures of one input that are still to be handed out. Their bytes stay in the input until their record is
// written. Plain C++; the parser's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "parsers/bitstream/byte_span.h"
#include "parsers/bitstream/record_output.h"
#include "zev/parsed_data_vc1.h"
#include "zev/result.h"

namespace zev::vc1 {

class RecordQueue {
 public:
  // Queues a picture whose bitstream is the pieces, one after the other. Answers false, and queues nothing, when they
  // are more than `capacity` bytes or than a record holds, or when the queue is full.
  [[nodiscard]] bool Push(const ZEVVC1Sequence& sequence, const ZEVVC1Picture& picture, std::vector<ByteSpan> pieces,
                          size_t capacity = ZEVParsedDataVC1::kMaxBitstreamSize);

  // Stands for a picture of the input that gets no record, so that an input of nothing else is no failure.
  void LeaveOut() { m_leftOut = true; }
  bool HasLeftOut() const { return m_leftOut; }

  // Writes the oldest picture's record. ZEV_REPEAT: there are more. ZEV_FAIL: there was none. A picture that got no
  // memory stays queued.
  ZEV_RESULT Pop(RecordOutput& output);

  bool IsEmpty() const { return m_entries.empty(); }
  void Clear() {
    m_entries.clear();
    m_leftOut = false;
  }

 private:
  // An entry takes a hundred times the four bytes that may make a picture, so their number needs a limit.
  static constexpr size_t kMaxEntries = 4096;

  struct Entry {
    uint32_t frameNumber;
    ZEVVC1Sequence sequence;
    ZEVVC1Picture picture;
    std::vector<ByteSpan> pieces;
  };

  std::deque<Entry> m_entries;
  bool m_leftOut = false;
  uint32_t m_nextFrameNumber = 0;
};

}  // namespace zev::vc1
