/*
 * Reads a short-term reference picture set, coded either in full or as a change to an earlier set.
 * ReadShortTermSet picks the form and, for the second, the source set. Both forms give the same
 * order of entries, earlier pictures before later ones and nearest first, and neither stores more
 * than kMaxReferences.
 */
#include "parsers/h265/short_term_set.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zev::h265 {
namespace {

constexpr uint32_t kMaxDeltaMinus1 = (1 << 15) - 1;

int32_t ReadDelta(ExpGolombReader& reader) { return static_cast<int32_t>(reader.ReadUE(0, kMaxDeltaMinus1)) + 1; }

ShortTermSet ReadExplicitSet(ExpGolombReader& reader) {
  const uint32_t num_negative_pics = reader.ReadUE(0, kMaxReferences);
  // The second count may only use the room that the first leaves, so the entries cannot overrun
  // the array.
  const uint32_t num_positive_pics = reader.ReadUE(0, kMaxReferences - num_negative_pics);
  ShortTermSet set = {};
  for (const auto& [count, sign] : {std::pair(num_negative_pics, -1), std::pair(num_positive_pics, 1)}) {
    // Distances add up from the current picture outwards, anew for each direction: steps of 1 and
    // 2 backwards give -1 and -3.
    int32_t deltaPoc = 0;
    for (uint32_t i = 0; i < count; ++i) {
      deltaPoc += sign * ReadDelta(reader);
      set.entries[set.NumDeltaPocs++] = {deltaPoc, reader.ReadFlag()};
    }
  }
  set.sourceNumDeltaPocs = set.NumDeltaPocs;
  return set;
}

// H.265 7.4.8: the source's pictures and the source's own picture, seen from deltaRps away, less those left out.
ShortTermSet ReadPredictedSet(ExpGolombReader& reader, const ShortTermSet& source) {
  const int32_t sign = reader.ReadFlag() ? -1 : 1;
  const int32_t deltaRps = sign * ReadDelta(reader);
  ShortTermSet set = {.sourceNumDeltaPocs = source.NumDeltaPocs};
  // The extra round at the end stands for the source's own picture, at distance 0 from itself.
  // With a source of -1, -3, 1 and a deltaRps of -1, the candidates are -2, -4, 0 and -1. The 0 is
  // the current picture and is dropped.
  for (uint32_t j = 0; j <= source.NumDeltaPocs; ++j) {
    const bool used_by_curr_pic_flag = reader.ReadFlag();
    // The second flag is in the stream only if the first is 0, so the short circuit also decides
    // what is read.
    const bool use_delta_flag = used_by_curr_pic_flag || reader.ReadFlag();
    const int32_t deltaPoc = deltaRps + (j < source.NumDeltaPocs ? source.entries[j].DeltaPoc : 0);
    if (!use_delta_flag || deltaPoc == 0) continue;
    // A full source offers one candidate more than a set can hold.
    if (set.NumDeltaPocs == kMaxReferences) {
      reader.Fail();
      break;
    }
    set.entries[set.NumDeltaPocs++] = {deltaPoc, used_by_curr_pic_flag};
  }
  // The standard's equations are a merge that comes to this order.
  std::ranges::sort(std::span(set.entries).first(set.NumDeltaPocs), {}, [](const ShortTermSet::Entry& entry) {
    return std::pair(entry.DeltaPoc > 0, std::abs(entry.DeltaPoc));
  });
  return set;
}

}  // namespace

ShortTermSet ReadShortTermSet(ExpGolombReader& reader, std::span<const ShortTermSet> earlier, SetOwner owner) {
  const bool inter_ref_pic_set_prediction_flag = !earlier.empty() && reader.ReadFlag();
  if (!inter_ref_pic_set_prediction_flag) return ReadExplicitSet(reader);
  const auto last = static_cast<uint32_t>(earlier.size() - 1);
  const uint32_t delta_idx_minus1 = owner == SetOwner::Slice ? reader.ReadUE(0, last) : 0;
  // In an SPS the source is the set just before. A slice may reach further back: with 4 sets, a
  // coded 1 picks index 2.
  return ReadPredictedSet(reader, earlier[last - delta_idx_minus1]);
}

}  // namespace zev::h265
