#include "parsers/h265/picture_slots.h"

#include <algorithm>
#include <span>

namespace zev::h265 {
namespace {

using Parameters = ZEVH265PictureParameters;

constexpr int32_t kWholeOrderCount = ~0;

uint8_t FirstFree(std::span<const std::optional<int32_t>> slots) {
  return static_cast<uint8_t>(std::find(slots.begin(), slots.end(), std::nullopt) - slots.begin());
}

}  // namespace

// Appends a picture's references to its lists, and notes the slots in which it finds them.
class PictureSlots::ListBuilder {
 public:
  ListBuilder(const Slots& slots, Parameters& parameters) : m_slots(slots), m_parameters(parameters) {
    std::ranges::fill(parameters.RefPicList, Parameters::kUnused);
    std::ranges::fill(parameters.PicOrderCntValList, 0);
    std::ranges::fill(parameters.RefPicSetStCurrBefore, Parameters::kUnused);
    std::ranges::fill(parameters.RefPicSetStCurrAfter, Parameters::kUnused);
    std::ranges::fill(parameters.RefPicSetLtCurr, Parameters::kUnused);
  }

  void AddShortTerm(const NewPicture& picture, const ShortTermSet::Entry& entry) {
    if (entry.UsedByCurrPic) {
      MarkNextAsUsed(entry.DeltaPoc < 0 ? m_parameters.RefPicSetStCurrBefore : m_parameters.RefPicSetStCurrAfter);
    }
    Append(int64_t{picture.PicOrderCntVal} + entry.DeltaPoc, kWholeOrderCount, 0, entry.UsedByCurrPic);
  }

  void AddLongTerm(const NewPicture& picture, const LongTermEntry& entry) {
    if (entry.UsedByCurrPicLt) MarkNextAsUsed(m_parameters.RefPicSetLtCurr);
    const int32_t lsbMask = picture.MaxPicOrderCntLsb - 1;
    if (entry.delta_poc_msb_present_flag) {
      const int64_t msb = (picture.PicOrderCntVal & ~lsbMask) - entry.DeltaPocMsbCycleLt * picture.MaxPicOrderCntLsb;
      Append(msb + entry.PocLsbLt, kWholeOrderCount, Parameters::kLongTerm, entry.UsedByCurrPicLt);
    } else {
      Append(entry.PocLsbLt, lsbMask, Parameters::kLongTerm, entry.UsedByCurrPicLt);
    }
  }

  const Slots& Found() const { return m_found; }
  // Whether a reference that the picture predicts from is in no slot. One that is merely kept for later pictures
  // does not count.
  bool LacksUsedReference() const { return m_lacksUsedReference; }

 private:
  void MarkNextAsUsed(std::span<uint8_t> set) { *std::ranges::find(set, Parameters::kUnused) = m_count; }

  // The reference is the first picture whose order count has the wanted bits under the mask.
  void Append(int64_t wantedBits, int32_t mask, uint8_t flag, bool used) {
    const auto wanted = static_cast<int32_t>(wantedBits);
    const auto slot = std::ranges::find_if(m_slots, [&](const auto& held) { return held && (*held & mask) == wanted; });
    const bool missing = slot == m_slots.end();
    const auto index = static_cast<uint8_t>(slot - m_slots.begin());
    if (!missing) m_found[index] = *slot;
    m_lacksUsedReference |= missing && used;
    m_parameters.RefPicList[m_count] = flag | (missing ? Parameters::kMissingPicture : index);
    m_parameters.PicOrderCntValList[m_count++] = missing ? wanted : **slot;
  }

  const Slots& m_slots;
  Parameters& m_parameters;
  Slots m_found;
  uint8_t m_count = 0;
  bool m_lacksUsedReference = false;
};

// The entries of the picture's sets, in the order of its lists.
void PictureSlots::AddReferences(const NewPicture& picture, const SliceHeader& slice, ListBuilder& lists) {
  for (const ShortTermSet::Entry& entry : slice.shortTermSet.Entries()) lists.AddShortTerm(picture, entry);
  for (const LongTermEntry& entry : slice.LongTermEntries()) lists.AddLongTerm(picture, entry);
}

bool PictureSlots::HoldsEveryUsedReference(const NewPicture& picture, const SliceHeader& slice) const {
  Parameters scratch = {};  // only its lists are filled
  ListBuilder lists(m_slots, scratch);
  AddReferences(picture, slice, lists);
  return !lists.LacksUsedReference();
}

void PictureSlots::AllocatePictureSlot(const NewPicture& picture, const SliceHeader& slice, Parameters& parameters) {
  // A slot that this very picture frees is taken only when there is no other.
  uint8_t current = FirstFree(m_slots);
  if (picture.startsSequence) m_slots = {};

  ListBuilder lists(m_slots, parameters);
  AddReferences(picture, slice, lists);
  m_slots = lists.Found();

  if (current >= kMaxReferences) current = FirstFree(m_slots);
  m_slots[current] = picture.PicOrderCntVal;
  parameters.CurrPic = current;
  parameters.CurrPicOrderCntVal = picture.PicOrderCntVal;
}

}  // namespace zev::h265
