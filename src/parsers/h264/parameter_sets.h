// The sequence and picture parameter sets that a stream has brought so far, by id. Plain C++; one thread at a time.
#pragma once

#include <array>
#include <memory>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "parsers/h264/sps.h"
#include "zev/parsed_data_h264.h"

namespace zev::h264 {

inline constexpr int32_t kMaxPpsCount = 256;

using PpsPtr = std::shared_ptr<const ZEVH264Pps>;

class ParameterSets {
 public:
  // A damaged set never replaces a good one. Subset sets share the ids of the others.
  void HandleSPS(ExpGolombReader& reader, bool isSubset);
  void HandlePPS(ExpGolombReader& reader);

  // Null for a set that has not arrived. The id must be in range.
  const SpsPtr& Sps(int32_t id) const { return m_sps[id]; }
  const PpsPtr& Pps(int32_t id) const { return m_pps[id]; }

 private:
  std::array<SpsPtr, kMaxSpsCount> m_sps;
  std::array<PpsPtr, kMaxPpsCount> m_pps;
};

}  // namespace zev::h264
