/*
 * Carries out the reference marking of H.264 on a list of frames and writes that list into the
 * DXVA picture parameters. BeginPicture clears the list or fills a frame_num gap, Describe copies
 * it out, and StorePicture applies the memory operations or the sliding window before it adds the
 * current picture. Marks belong to single fields; a frame stays until DropUnused finds neither
 * field marked. The last reference frame_num and the last order counts are kept between pictures,
 * because gap filling starts from them.
 */
#include "decoder/dxva/h264_reference_list.h"

#include <algorithm>

namespace zev::dxva {
namespace {

// This value is stored but not tested for, since a real order count can be -1 too.
constexpr int32_t kNoOrderCount = -1;
// The two members together make the byte 0xFF, by which DXVA marks an unused entry.
constexpr PicEntryH264 kNoPicture{.Index7Bits = 0x7F, .AssociatedFlag = 1};

// The result indexes Frame::fields. It means something for field pictures only, so callers rule
// out frames first.
size_t Parity(const ZEVParsedDataH264& picture) { return picture.bottom_field_flag ? 1 : 0; }

// H.264 8.2.4.1: a field's number is odd when it has the parity of the current field.
int64_t FieldPicNum(int64_t frameNumber, bool sameParity) { return 2 * frameNumber + (sameParity ? 1 : 0); }

// With frame_num 10 and a coded difference of 1, a frame names 10 - 1 - 1 = 8. A field counts from
// 2 * 10 + 1 = 21 and names 19, the field of its own parity in frame 9. The result turns negative
// for pictures from before a wrap of frame_num.
int64_t PicNumX(const ZEVParsedDataH264& picture, const ZEVH264MemoryOperation& operation) {
  const int64_t currPicNum = picture.field_pic_flag ? FieldPicNum(picture.frame_num, true) : picture.frame_num;
  return currPicNum - operation.difference_of_pic_nums_minus1 - 1;
}

}  // namespace

// Touches one kind of mark, because one field of a frame may be long-term while the other is still
// short-term.
void H264ReferenceList::Frame::Unmark(Marking marking) {
  for (Field& field : fields) {
    if (field.marking == marking) field.marking = Marking::Unused;
  }
}

// Without a parity, value_or(i) equals i for both fields, so the whole frame is marked. A field
// that was not decoded is passed over, or it would pass for a reference.
void H264ReferenceList::Target::Mark(Marking marking) const {
  for (size_t i = 0; i < pFrame->fields.size(); ++i) {
    if (pFrame->fields[i].decoded && parity.value_or(i) == i) pFrame->fields[i].marking = marking;
  }
}

// Also resets the capacity, the last reference frame_num and the order counts.
void H264ReferenceList::Clear() { *this = {}; }

void H264ReferenceList::BeginPicture(const ZEVParsedDataH264& picture, int32_t dpbSize) {
  // At least 1, because with a capacity of 0 the loop in Append would erase from an empty list. At
  // most 16, because Describe writes one array entry for each frame.
  m_capacity = std::clamp(dpbSize, 1, kMaxFrames);
  if (picture.IdrPicFlag) {
    m_frames.clear();
  } else if (picture.sps.gaps_in_frame_num_value_allowed_flag && !picture.followsUnmarkAll) {
    FillFrameNumGap(picture);
  }
}

// H.264 8.2.5.2
void H264ReferenceList::FillFrameNumGap(const ZEVParsedDataH264& picture) {
  // The remainder of a negative number is negative in C++, hence the second step: with MaxFrameNum
  // 16, -12 gives -12, then 4.
  const auto wrap = [&](int32_t frameNum) {
    return (frameNum % picture.MaxFrameNum + picture.MaxFrameNum) % picture.MaxFrameNum;
  };
  // With MaxFrameNum 16, frame_num 2 after 14 gives 4 - 1 = 3 missing frames: 15, 0 and 1. An
  // unchanged frame_num, as in a second field, gives -1 and the loop does not run.
  const int32_t missing = wrap(picture.frame_num - m_prevRefFrameNum) - 1;
  // Of a long gap only the end can stay in the window.
  for (int32_t distance = std::min(missing, kMaxFrames); distance > 0; --distance) {
    // The distance counts down, so the oldest missing frame is appended first. surfaceIndex keeps
    // its default of -1, which makes the frame a non-existing one.
    Frame frame{.frameNum = wrap(picture.frame_num - distance), .fields = {}};
    for (size_t parity = 0; parity < frame.fields.size(); ++parity) {
      // Both fields are marked so that the frame takes up its place in the sliding window. With
      // order count type 2 the count follows from the number: frame 15 gets 30.
      frame.fields[parity] = {
          .decoded = true,
          .marking = Marking::ShortTerm,
          .orderCount = picture.sps.pic_order_cnt_type == 2 ? 2 * frame.frameNum : m_lastOrderCounts[parity]};
    }
    SlideWindow(picture);
    Append(frame);
    m_prevRefFrameNum = frame.frameNum;
  }
}

void H264ReferenceList::Describe(PicParamsH264Common& params) const {
  std::ranges::fill(params.RefFrameList, kNoPicture);
  size_t i = 0;
  // Two passes put the short-term frames before the long-term ones. One long-term field is enough
  // to list the frame as long-term, so it still appears just once.
  for (const bool longTerm : {false, true}) {
    for (const Frame& frame : m_frames) {
      if (frame.Has(Marking::LongTerm) != longTerm) continue;
      // For a non-existing frame -1 is cut to 0x7F, and with the flag set the entry equals an
      // empty one. Its frame number, order counts and flags are still filled in.
      params.RefFrameList[i].Index7Bits = frame.surfaceIndex;
      params.RefFrameList[i].AssociatedFlag = longTerm || frame.IsNonExisting();
      params.FrameNumList[i] = longTerm ? frame.longTermFrameIdx : frame.frameNum;
      for (size_t parity = 0; parity < frame.fields.size(); ++parity) {
        const Field& field = frame.fields[parity];
        // Two bits for each frame, top field first: the bottom field of entry 3 has bit 7. Sixteen
        // entries use up all 32 bits.
        const uint32_t bit = 1U << (2 * i + parity);
        params.FieldOrderCntList[i][parity] = field.orderCount;
        if (field.marking != Marking::Unused) params.UsedForReferenceFlags |= bit;
        // The driver takes these flags by field too, although only the first eight frames fit.
        if (frame.IsNonExisting()) params.NonExistingFrameFlags |= bit;
      }
      ++i;
    }
  }
}

H264ReferenceList::Frame H264ReferenceList::FrameOf(const ZEVParsedDataH264& picture, int32_t surfaceIndex) {
  // A long-term IDR picture needs no index from here: longTermFrameIdx defaults to 0, the index
  // that H.264 gives it.
  const Marking marking = picture.nal_ref_idc == 0                                 ? Marking::Unused
                          : picture.IdrPicFlag && picture.long_term_reference_flag ? Marking::LongTerm
                                                                                   : Marking::ShortTerm;
  Frame frame{.surfaceIndex = surfaceIndex,
              .frameNum = picture.frame_num,
              .fields = {Field{true, marking, picture.TopFieldOrderCnt}, {true, marking, picture.BottomFieldOrderCnt}}};
  // A field picture holds one field, so the entry of the other parity goes back to not decoded and
  // unmarked.
  if (picture.field_pic_flag) frame.fields[1 - Parity(picture)] = {};
  return frame;
}

// H.264 8.2.5.1
void H264ReferenceList::StorePicture(const ZEVParsedDataH264& picture, int32_t surfaceIndex) {
  Frame current = FrameOf(picture, surfaceIndex);
  const bool isReference = current.IsReference();
  // An IDR picture is left out because BeginPicture has emptied the list and FrameOf has chosen
  // its mark.
  const bool isAdaptive = isReference && !picture.IdrPicFlag && picture.adaptive_ref_pic_marking_mode_flag;
  if (isAdaptive) {
    // The operations run while the current picture is still outside the list, so they reach it
    // through `current` alone.
    for (const ZEVH264MemoryOperation& operation : picture.memoryOperations) {
      if (operation.memory_management_control_operation == ZEV_H264_MMCO_END) break;
      ApplyOperation(picture, operation, current);
    }
  }

  // Compares current.frameNum, which an unmark-all operation has just set to 0, and not the
  // record's frame_num. A second field joins its frame without sliding the window, since that
  // frame is already counted.
  if (Frame* pFirstField = FindFirstField(picture, current.frameNum)) {
    pFirstField->fields[Parity(picture)] = current.fields[Parity(picture)];
    if (current.Has(Marking::LongTerm)) pFirstField->longTermFrameIdx = current.longTermFrameIdx;
  } else if (isReference) {
    // Memory operations take the place of the sliding window. If they free too little room, Append
    // makes it.
    if (!isAdaptive) SlideWindow(picture);
    Append(current);
  }
  DropUnused();

  // Non-reference pictures do not move the point from which a gap is measured.
  if (isReference) m_prevRefFrameNum = current.frameNum;
  m_lastOrderCounts = {picture.field_pic_flag ? kNoOrderCount : current.fields[0].orderCount,
                       current.fields[1].decoded ? current.fields[1].orderCount : kNoOrderCount};
}

std::vector<int32_t> H264ReferenceList::Surfaces() const {
  std::vector<int32_t> surfaces;
  for (const Frame& frame : m_frames) {
    if (frame.IsReference() && !frame.IsNonExisting()) surfaces.push_back(frame.surfaceIndex);
  }
  return surfaces;
}

void H264ReferenceList::Forget(int32_t surfaceIndex) {
  for (Frame& frame : m_frames) {
    if (frame.surfaceIndex == surfaceIndex) frame.surfaceIndex = -1;
  }
}

// H.264 8.2.5.4. An operation that names no picture of the list changes nothing.
void H264ReferenceList::ApplyOperation(const ZEVParsedDataH264& picture, const ZEVH264MemoryOperation& operation,
                                       Frame& current) {
  switch (operation.memory_management_control_operation) {
    case ZEV_H264_MMCO_UNMARK_SHORT_TERM:
      if (const auto target = Find(picture, Marking::ShortTerm, PicNumX(picture, operation))) {
        target->Mark(Marking::Unused);
      }
      break;
    case ZEV_H264_MMCO_UNMARK_LONG_TERM:
      if (const auto target = Find(picture, Marking::LongTerm, operation.long_term_pic_num)) {
        target->Mark(Marking::Unused);
      }
      break;
    case ZEV_H264_MMCO_SHORT_TO_LONG_TERM:
      if (const auto target = Find(picture, Marking::ShortTerm, PicNumX(picture, operation))) {
        // An index belongs to one frame, so any other frame that holds it loses its long-term
        // marks.
        FreeLongTermFrameIdx(operation.long_term_frame_idx, target->pFrame);
        target->Mark(Marking::LongTerm);
        target->pFrame->longTermFrameIdx = operation.long_term_frame_idx;
      }
      break;
    case ZEV_H264_MMCO_LIMIT_LONG_TERM:
      for (Frame& frame : m_frames) {
        // A limit of 2 keeps indices 0 and 1, and 0 drops every long-term mark. Short-term frames
        // also carry an index, 0 by default, but Unmark leaves their marks alone.
        if (frame.longTermFrameIdx >= operation.max_long_term_frame_idx_plus1) frame.Unmark(Marking::LongTerm);
      }
      break;
    case ZEV_H264_MMCO_UNMARK_ALL:
      m_frames.clear();
      Rebase(current);
      break;
    case ZEV_H264_MMCO_CURRENT_TO_LONG_TERM:
      // The first field's frame may share the index with its second field. For a frame picture
      // there is no keeper, so each holder gives the index up.
      FreeLongTermFrameIdx(operation.long_term_frame_idx, FindFirstField(picture, current.frameNum));
      Target{&current, std::nullopt}.Mark(Marking::LongTerm);
      current.longTermFrameIdx = operation.long_term_frame_idx;
      break;
    default: break;
  }
}

// H.264 8.2.1: from now on the picture counts as frame_num 0, and its order counts as what they are above
// tempPicOrderCnt, the lower of a frame's two or a field's own.
void H264ReferenceList::Rebase(Frame& current) {
  current.frameNum = 0;
  // Order counts 20 and 21 become 0 and 1; a lone field with 21 becomes 0. FrameOf leaves at least
  // one field decoded, so the starting value does not survive.
  int64_t tempPicOrderCnt = INT64_MAX;
  for (const Field& field : current.fields) {
    if (field.decoded) tempPicOrderCnt = std::min<int64_t>(tempPicOrderCnt, field.orderCount);
  }
  for (Field& field : current.fields) {
    if (field.decoded) field.orderCount = static_cast<int32_t>(field.orderCount - tempPicOrderCnt);
  }
}

// H.264 8.2.4.1: the short-term picture with that PicNum, or the long-term one with that LongTermPicNum.
std::optional<H264ReferenceList::Target> H264ReferenceList::Find(const ZEVParsedDataH264& picture, Marking marking,
                                                                 int64_t picNum) {
  for (Frame& frame : m_frames) {
    // A number above the current one dates from before the wrap: with MaxFrameNum 16, frame 14
    // seen from frame_num 2 counts as -2, in line with PicNumX.
    const int32_t frameNumWrap = frame.frameNum - (frame.frameNum > picture.frame_num ? picture.MaxFrameNum : 0);
    const int32_t frameNumber = marking == Marking::LongTerm ? frame.longTermFrameIdx : frameNumWrap;
    if (!picture.field_pic_flag) {
      // The target points into m_frames, so it must be used before a frame is added or removed.
      if (frame.Has(marking) && frameNumber == picNum) return Target{&frame, std::nullopt};
      continue;
    }
    for (size_t parity = 0; parity < frame.fields.size(); ++parity) {
      // In a field picture each index stands for two numbers: long-term index 3 is 7 for the
      // current parity and 6 for the other.
      if (frame.fields[parity].marking == marking && FieldPicNum(frameNumber, parity == Parity(picture)) == picNum) {
        return Target{&frame, parity};
      }
    }
  }
  return std::nullopt;
}

// The keeper is the frame that receives the index: its other field may hold it already.
void H264ReferenceList::FreeLongTermFrameIdx(int32_t longTermFrameIdx, const Frame* pKeeper) {
  for (Frame& frame : m_frames) {
    if (&frame != pKeeper && frame.longTermFrameIdx == longTermFrameIdx) frame.Unmark(Marking::LongTerm);
  }
}

// The frame that the picture completes as its second field, if any. A short-term field that waited for this parity
// under another frame_num has lost its partner, and is given up.
H264ReferenceList::Frame* H264ReferenceList::FindFirstField(const ZEVParsedDataH264& picture, int32_t frameNum) {
  if (!picture.field_pic_flag) return nullptr;
  // Searches from the newest frame, where the partner normally is. Frames that lose their marks on
  // the way stay in the list until DropUnused, so the returned pointer remains valid.
  for (size_t i = m_frames.size(); i-- > 0;) {
    Frame& frame = m_frames[i];
    if (frame.fields[Parity(picture)].decoded) continue;
    // An old long-term field may well share its frame_num with a later picture.
    if (frame.frameNum == frameNum && (i + 1 == m_frames.size() || !frame.Has(Marking::LongTerm))) return &frame;
    frame.Unmark(Marking::ShortTerm);
  }
  return nullptr;
}

// H.264 8.2.5.3
void H264ReferenceList::SlideWindow(const ZEVParsedDataH264& picture) {
  for (Frame& frame : m_frames) {
    // Counts anew after each frame and stops once there is room for one more. With a limit of 4
    // and four short-term frames, the oldest is unmarked and 3 remain. Long-term frames count but
    // are not unmarked, and a limit of 0 is taken as 1.
    if (std::ranges::count_if(m_frames, &Frame::IsReference) < std::max(picture.sps.max_num_ref_frames, 1)) return;
    frame.Unmark(Marking::ShortTerm);
  }
}

// A stream that marks more frames than fit loses those that are displayed first.
void H264ReferenceList::Append(const Frame& frame) {
  // Frames without marks go first, so that they do not push out a real reference below.
  DropUnused();
  while (m_frames.size() >= m_capacity) m_frames.erase(std::ranges::min_element(m_frames, {}, &Frame::OrderCount));
  m_frames.push_back(frame);
}

void H264ReferenceList::DropUnused() {
  // Erasing moves the later frames, so pointers into the list do not outlive this call.
  std::erase_if(m_frames, [](const Frame& frame) { return !frame.IsReference(); });
}

}  // namespace zev::dxva
