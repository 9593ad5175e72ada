// As much of a picture header of SMPTE 421M as the decoder needs; the driver reads the rest. Plain C++; any thread.
//
// A header overwrites the fields that it has. None is refused: a frame that is cut short reads as zero bits.
#pragma once

#include <cstdint>

#include "parsers/bitstream/anchor_count.h"
#include "parsers/bitstream/byte_span.h"
#include "zev/parsed_data_vc1.h"

namespace zev::vc1 {

// The values of QUANTIZER.
enum class Quantizer : uint8_t { Implicit = 0, Explicit = 1, NonUniform = 2, Uniform = 3 };

// Leaves the picture's own quantiser in `sequence`, so that of the sequence header comes apart.
void ReadSimpleMainPicture(ByteSpan frame, Quantizer sequenceQuantizer, ZEVVC1SimpleMainSequence& sequence,
                           ZEVVC1Picture& picture);

// `frame` begins after the start code, if there is one.
void ReadAdvancedPicture(ByteSpan frame, const ZEVVC1AdvancedSequence& sequence, ZEVVC1Picture& picture);

// Of a whole frame, with both of its fields.
AnchorCount::Picture AnchorKindOf(const ZEVVC1Picture& picture);

}  // namespace zev::vc1
