// Turns the configuration record and the length-prefixed samples of an MP4 track (ISO/IEC 14496-15) into an Annex B
// byte stream. Plain C++; one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "parsers/bitstream/byte_span.h"

namespace zev::h264 {

class H264Mp4ToAnnexB {
 public:
  // Takes an avcC record or Annex B parameter sets. Extradata that is refused changes nothing.
  bool ProcessExtradata(ByteSpan extradata);

  // The parameter sets of the extradata, behind start codes.
  ByteSpan Header() const { return m_header; }

  // The sample itself when it needs no conversion; otherwise bytes that last until the next sample, and none for a
  // sample whose lengths do not add up.
  ByteSpan FilterPacket(ByteSpan sample);

 private:
  bool ProcessAvcC(ByteSpan record);

  size_t m_lengthSize = 0;  // 0 until an avcC record has been taken
  std::vector<uint8_t> m_header;
  std::vector<uint8_t> m_output;
};

}  // namespace zev::h264
