// Writes the H.264 streams that no encoder at hand makes. Their slices have true headers, and filling for data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "examples/common/packet_file.h"
#include "support/bit_writer.h"

namespace zev::test::h264 {

struct Sps {
  int profile = 77;
  bool constraintSet3 = false;
  int level = 30;
  int id = 0;
  int chromaFormat = 1;
  Syntax scalingLists;
  int frameNumBits = 4;
  int orderCountType = 0;
  int orderCountBits = 4;      // type 0
  int offsetForNonRefPic = 0;  // type 1, as are the next two
  int offsetForTopToBottomField = 0;
  std::vector<int> offsetsForRefFrames;
  int refFrames = 4;
  bool gapsAllowed = false;
  int widthInMbs = 4;
  int heightInMapUnits = 2;
  bool framesOnly = true;
  std::optional<std::array<int, 4>> crop;  // left, right, top, bottom
  Syntax vui;
  Syntax mvcExtension;  // makes it a subset set
};

struct Pps {
  int id = 0;
  int spsId = 0;
  bool bottomFieldOrderPresent = false;
  Syntax sliceGroups;       // from num_slice_groups_minus1 on
  int changeCycleBits = 0;  // what the groups make of slice_group_change_cycle
  bool weighted = false;
  int initQp = 26;
  int chromaQpOffset = 0;
  Syntax scalingLists;
};

enum class Type { P, B, I, SP, Idr };
enum class Field { None, Top, Bottom };

struct Slice {
  Type type = Type::P;
  int frameNum = 0;
  int order = 0;        // pic_order_cnt_lsb or delta_pic_order_cnt[0]
  int bottomOrder = 0;  // delta_pic_order_cnt_bottom or delta_pic_order_cnt[1]
  bool reference = true;
  Field field = Field::None;
  std::vector<int> operations;  // memory operations, each followed by its operands
  bool longTerm = false;        // an IDR picture's flag
  int idrId = 0;
  int firstMb = 0;
  Syntax weights;
  int qpDelta = 0;
  std::optional<int> view;  // makes it a slice extension
  size_t size = 32;         // of the NAL unit
};

// Everything below answers NAL units behind 4-byte start codes.
Bytes NalUnit(uint8_t header, BitWriter rbsp);
Bytes Write(const Sps& sps);
Bytes Write(const Pps& pps);
inline Bytes Delimiter() { return NalUnit(9, BitWriter().Bits(3, 7)); }
inline Bytes Sei(const Bytes& messages) { return Join({{0, 0, 0, 1, 6}, messages, {0x80}}); }

// A recovery point message (H.264 D.1.8) that names the picture `frameCount` frames on, for Sei.
Bytes RecoveryPointMessage(int frameCount);

// Parameter sets, and the slices that name them.
struct Sequence {
  Bytes Sets() const { return Join({h264::Write(sps), h264::Write(pps)}); }
  BitWriter Header(const Slice& slice) const;
  Bytes Write(const Slice& slice) const;

  Sps sps;
  Pps pps;
};

// The sets, then the slices.
Bytes WriteAll(const Sequence& sequence, const std::vector<Slice>& slices);

// A VUI with nothing but pic_struct_present_flag, and an SEI message (without its NAL unit) for it.
void PicStructVui(BitWriter& writer);
Bytes PictureTimingMessage(int picStruct);

// The MVC extension of a subset set whose view 1 predicts from view 0.
void StereoExtension(BitWriter& writer);

// A stereo stream whose packets each hold a picture of view 0 and the same picture of view 1, with the sets of both
// in the extradata. `base` is the base view's sequence parameter set, which the second view's follows.
PacketFile WriteStereo(const std::vector<Slice>& slices, const Sps& base = {});

}  // namespace zev::test::h264
