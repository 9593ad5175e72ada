// Reads the header of a video object layer (ISO/IEC 14496-2, 6.2.3). Plain C++; any thread.
#pragma once

#include <optional>

#include "parsers/bitstream/byte_span.h"
#include "zev/parsed_data_mpeg4.h"

namespace zev::mpeg4 {

// Nothing, after a trace line, for a header that is cut short, has no time resolution or too many warping points. The
// tools that the hardware lacks are only traced.
std::optional<ZEVMPEG4Vol> ParseVideoObjectLayer(ByteSpan payload);

}  // namespace zev::mpeg4
