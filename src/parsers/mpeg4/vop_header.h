// Reads the header of a video object plane (ISO/IEC 14496-2, 6.2.5). Plain C++; any thread.
#pragma once

#include <optional>

#include "parsers/bitstream/byte_span.h"
#include "zev/parsed_data_mpeg4.h"

namespace zev::mpeg4 {

// Nothing, after a trace line, for a header that is cut short. Of an S-VOP only the timing is read.
std::optional<ZEVMPEG4Vop> ParseVideoObjectPlane(ByteSpan payload, const ZEVMPEG4Vol& vol);

}  // namespace zev::mpeg4
