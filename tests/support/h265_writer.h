// Writes the H.265 streams that no encoder at hand makes. Their slice headers are true as far as the references, and
// filling follows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/bit_writer.h"

namespace zev::test::h265 {

// H.265 Table 7-1
enum Type {
  kTrailN = 0,
  kTrailR = 1,
  kRadlR = 7,
  kRaslR = 9,
  kBla = 16,
  kIdr = 19,
  kCra = 21,
  kVps = 32,
  kSps = 33,
  kPps = 34,
  kDelimiter = 35,
  kEndOfSequence = 36,
  kFiller = 38,
  kPrefixSei = 39,
  kSuffixSei = 40,
};

struct Reference {
  int value;  // a short-term reference's distance, or a long-term one's low bits
  bool used = true;
};

struct Sps {
  int id = 0;
  int subLayers = 1;
  std::vector<int> bufferingMinus1 = {4};  // for every sub-layer, or one for all
  int chromaFormat = 1;                    // 3 has separate planes
  int width = 64;
  int height = 32;
  std::optional<std::array<int, 4>> window;  // left, right, top, bottom
  int bitDepth = 8;
  int orderCountBits = 8;
  std::array<int, 6> blockSizes = {0, 1, 0, 2, 0, 0};  // the six elements; coding blocks of 8 to 16
  bool scalingEnabled = false;
  Syntax scalingLists;
  Syntax pcm;
  std::vector<Syntax> shortTermSets;  // each from its inter_ref_pic_set_prediction_flag on, if it has one
  std::optional<std::vector<Reference>> longTerm;
};

struct Pps {
  int id = 0;
  int spsId = 0;
  bool rareTools =
      false;  // dependent segments, an output flag, extra header bits and all else that is merely passed on
  int initQp = 26;
  int qpDeltaDepth = 0;
  int cbQpOffset = 0;
  Syntax tiles;  // from num_tile_columns_minus1 on
  Syntax scalingLists;
  int mergeLevel = 2;
};

struct Slice {
  Type type = kTrailR;
  int order = 0;                      // slice_pic_order_cnt_lsb
  std::vector<Reference> references;  // the slice's own short-term set
  Syntax shortTerm;                   // in place of that, from short_term_ref_pic_set_sps_flag on
  Syntax longTerm;                    // from the first count on
  int temporalId = 0;
  int address = 0;
  bool dependent = false;
  size_t size = 48;  // of the NAL unit, at least
};

// A short-term set without prediction, less the flag that says so.
Syntax ExplicitSet(const std::vector<Reference>& references);
// Just these bits, for BitWriter::Code.
Syntax Code(const char* bits);

// Everything below answers NAL units behind 4-byte start codes.
Bytes NalUnit(int type, BitWriter rbsp = {}, int temporalId = 0);
Bytes Write(const Sps& sps);
Bytes Write(const Pps& pps);

// Parameter sets, and the slices that name them.
struct Sequence {
  Bytes Sets() const { return Join({h265::Write(sps), h265::Write(pps)}); }
  Bytes Write(const Slice& slice) const;

  Sps sps;
  Pps pps;
};

}  // namespace zev::test::h265
