// The reference pictures of an H.264 stream, marked as H.264 8.2.5 says, for drivers that do not keep them themselves.
// Plain C++; used by the submitting thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "decoder/dxva/h264_structures.h"
#include "zev/parsed_data_h264.h"

namespace zev::dxva {

// For each picture in decoding order: BeginPicture, Describe, StorePicture. A record's frame_num must lie below its
// MaxFrameNum, and that within the standard's range.
class H264ReferenceList {
 public:
  void Clear();

  // Brings the list to what the picture predicts from. The list never holds more than `dpbSize` frames, nor than 16.
  void BeginPicture(const ZEVParsedDataH264& picture, int32_t dpbSize);

  // Fills RefFrameList and the lists and flags that run beside it, which must be 0.
  void Describe(PicParamsH264Common& params) const;

  // Applies the picture's reference marking, and keeps it if it is a reference picture.
  void StorePicture(const ZEVParsedDataH264& picture, int32_t surfaceIndex);

  // The surfaces of the frames that a later picture may name.
  std::vector<int32_t> Surfaces() const;

  // The frames in that surface were not decoded after all: they stay in the list as frames that do not exist, which
  // a later picture counts but never reads.
  void Forget(int32_t surfaceIndex);

 private:
  static constexpr int32_t kMaxFrames = kMaxH264References;

  enum class Marking { Unused, ShortTerm, LongTerm };

  struct Field {
    bool decoded = false;
    Marking marking = Marking::Unused;
    int32_t orderCount = 0;
  };

  struct Frame {
    bool Has(Marking marking) const { return fields[0].marking == marking || fields[1].marking == marking; }
    bool IsReference() const { return Has(Marking::ShortTerm) || Has(Marking::LongTerm); }
    bool IsNonExisting() const { return surfaceIndex < 0; }
    int32_t OrderCount() const { return fields[fields[0].decoded ? 0 : 1].orderCount; }
    void Unmark(Marking marking);

    int32_t surfaceIndex = -1;
    int32_t frameNum = 0;
    int32_t longTermFrameIdx = 0;
    std::array<Field, 2> fields;  // top, bottom
  };

  // What a picture number names: a whole frame, or in a field picture one of its fields.
  struct Target {
    void Mark(Marking marking) const;

    Frame* pFrame;
    std::optional<size_t> parity;
  };

  static Frame FrameOf(const ZEVParsedDataH264& picture, int32_t surfaceIndex);

  void FillFrameNumGap(const ZEVParsedDataH264& picture);
  void ApplyOperation(const ZEVParsedDataH264& picture, const ZEVH264MemoryOperation& operation, Frame& current);
  static void Rebase(Frame& current);
  std::optional<Target> Find(const ZEVParsedDataH264& picture, Marking marking, int64_t picNum);
  void FreeLongTermFrameIdx(int32_t longTermFrameIdx, const Frame* pKeeper);
  Frame* FindFirstField(const ZEVParsedDataH264& picture, int32_t frameNum);
  void SlideWindow(const ZEVParsedDataH264& picture);
  void Append(const Frame& frame);
  void DropUnused();

  std::vector<Frame> m_frames;  // oldest first
  size_t m_capacity = kMaxFrames;
  int32_t m_prevRefFrameNum = 0;
  std::array<int32_t, 2> m_lastOrderCounts{};  // what a non-existing frame is given
};

}  // namespace zev::dxva
