// Reads the scaling lists of a parameter set and works out those in force for a picture. Plain C++; no state.
#pragma once

#include "parsers/bitstream/exp_golomb_reader.h"
#include "zev/parsed_data_h264.h"

namespace zev::h264 {

// Reads scaling_matrix_present_flag and, when it is set, the six 4x4 lists and `count8x8` 8x8 lists.
void ReadScalingMatrix(ExpGolombReader& reader, int32_t count8x8, ZEVH264ScalingMatrix& matrix);

ZEVH264ScalingLists AssignScalingMatrices(const ZEVH264Sps& sps, const ZEVH264Pps& pps);

}  // namespace zev::h264
