// The scaling lists of H.265 parameter sets, kept in the form in which the driver takes them. Plain C++; no state.
#pragma once

#include "parsers/bitstream/exp_golomb_reader.h"
#include "zev/parsed_data_h265.h"

namespace zev::h265 {

ZEVH265Matrices DefaultScalingLists();

// H.265 7.3.4
ZEVH265Matrices ReadScalingListData(ExpGolombReader& reader);

}  // namespace zev::h265
