// The pictures that an H.265 stream still refers to. A picture's slot is the index by which the driver knows it. Plain
// C++; one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "parsers/h265/slice_header.h"
#include "zev/parsed_data_h265.h"

namespace zev::h265 {

class PictureSlots {
 public:
  struct NewPicture {
    int32_t PicOrderCntVal;
    int32_t MaxPicOrderCntLsb;
    bool startsSequence;  // no earlier picture is a reference, whatever its sets name
  };

  // H.265 8.3.2: gives the picture a slot, frees the slots that its sets do not name, and fills in CurrPic,
  // CurrPicOrderCntVal and the reference lists.
  void AllocatePictureSlot(const NewPicture& picture, const SliceHeader& slice, ZEVH265PictureParameters& parameters);

  // Whether every picture that the picture predicts from is in a slot. Changes nothing.
  bool HoldsEveryUsedReference(const NewPicture& picture, const SliceHeader& slice) const;

 private:
  // The order count of each slot's picture. The last slot is taken only while all others are references.
  using Slots = std::array<std::optional<int32_t>, kMaxReferences + 1>;
  class ListBuilder;

  static void AddReferences(const NewPicture& picture, const SliceHeader& slice, ListBuilder& lists);

  Slots m_slots;
};

}  // namespace zev::h265
