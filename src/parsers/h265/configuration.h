// Reads an H.265 stream's extradata: an hvcC record (ISO/IEC 14496-15) or an Annex B byte stream. Plain C++; no state.
#pragma once

#include <optional>
#include <vector>

#include "parsers/bitstream/byte_span.h"

namespace zev::h265 {

struct Configuration {
  size_t lengthSize = 0;        // of the field before each NAL unit of a sample; 0 where start codes stand there
  std::vector<ByteSpan> units;  // within the extradata
};

// Nothing for extradata that is cut short or has lengths of three bytes.
std::optional<Configuration> ReadConfiguration(ByteSpan extradata);

}  // namespace zev::h265
