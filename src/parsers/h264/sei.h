// Reads the supplemental enhancement information that bears on a picture's record, and passes over the rest. Plain C++;
// no state.
#pragma once

#include <optional>

#include "parsers/bitstream/byte_span.h"
#include "parsers/h264/parameter_sets.h"

namespace zev::h264 {

struct PictureTiming {
  bool pic_struct_present_flag = false;
  int32_t pic_struct = 0;
};

// H.264 D.2.8: decoding that starts at the message's access unit makes the pictures right from the one that it names
// on, in output order.
struct RecoveryPoint {
  int32_t recovery_frame_cnt = 0;
};

// What the messages of one unit say about the pictures.
struct SeiValues {
  PictureTiming timing;
  std::optional<RecoveryPoint> recoveryPoint;  // of the next picture
};

// A buffering period message sets `pActiveSps`, without which no picture timing can be read; a picture timing message
// sets `values.timing`, and a recovery point message `values.recoveryPoint`.
void InterpretSEIMessage(ByteSpan rbsp, const ParameterSets& sets, SpsPtr& pActiveSps, SeiValues& values);

}  // namespace zev::h264
