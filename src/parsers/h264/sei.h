// Reads the supplemental enhancement information that bears on a picture's record, and passes over the rest. Plain C++;
// no state.
#pragma once

#include "parsers/bitstream/byte_span.h"
#include "parsers/h264/parameter_sets.h"

namespace zev::h264 {

struct PictureTiming {
  bool pic_struct_present_flag = false;
  int32_t pic_struct = 0;
};

// A buffering period message sets `pActiveSps`, without which no picture timing can be read; a picture timing message
// sets `timing`.
void InterpretSEIMessage(ByteSpan rbsp, const ParameterSets& sets, SpsPtr& pActiveSps, PictureTiming& timing);

}  // namespace zev::h264
