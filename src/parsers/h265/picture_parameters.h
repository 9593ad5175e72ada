// From the parameter sets and a slice header to the DXVA picture parameters. Plain C++; no state.
#pragma once

#include "parsers/h265/slice_header.h"
#include "zev/parsed_data_h265.h"

namespace zev::h265 {

// Everything but the picture's index, order count and references, which are PictureSlots' to fill.
void FillPictureParameters(const Sps& sps, const Pps& pps, const NalUnit& unit, const SliceHeader& slice,
                           ZEVH265PictureParameters& parameters);

}  // namespace zev::h265
