// Short-term reference picture sets, which sequence parameter sets and slices both carry. Plain C++; no state.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "parsers/bitstream/exp_golomb_reader.h"
#include "zev/parsed_data_h265.h"

namespace zev::h265 {

// The largest buffer of any level holds 16 pictures, the current one among them.
inline constexpr uint32_t kMaxReferences = ZEVH265PictureParameters::kMaxReferences;

struct ShortTermSet {
  struct Entry {
    int32_t DeltaPoc;  // never 0
    bool UsedByCurrPic;
  };

  // The earlier pictures, nearest first, then the later ones, nearest first.
  std::span<const Entry> Entries() const { return {entries.data(), NumDeltaPocs}; }

  std::array<Entry, kMaxReferences> entries;
  uint32_t NumDeltaPocs;
  uint32_t sourceNumDeltaPocs;  // of the set that this one is predicted from, or else its own
};

enum class SetOwner { Sps, Slice };

// H.265 7.3.7. `earlier` are the sets of the SPS that precede this one; for a slice's set, all of them.
ShortTermSet ReadShortTermSet(ExpGolombReader& reader, std::span<const ShortTermSet> earlier, SetOwner owner);

}  // namespace zev::h265
