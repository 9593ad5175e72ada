// The sequence and entry-point headers of SMPTE 421M. Plain C++; any thread.
//
// A header overwrites the fields that it has. Callers read into a copy and keep that only when the reader is Ok().
#pragma once

#include "parsers/bitstream/bit_parser.h"
#include "zev/parsed_data_vc1.h"
#include "zev/types.h"

namespace zev::vc1 {

// Reads an advanced-profile header whole. For the other profiles it stops after FINTERPFLAG, since what follows there
// depends on how the stream is carried.
void ReadSequenceHeader(BitParser& reader, ZEVVC1Sequence& sequence);

// For an advanced-profile sequence, whose maximum size it raises to the entry point's.
void ReadEntryPoint(BitParser& reader, ZEVVC1Sequence& sequence);

// The size, raised to hold every picture of the sequence.
ZEVSize AtLeast(ZEVSize size, const ZEVVC1AdvancedSequence& sequence);

}  // namespace zev::vc1
