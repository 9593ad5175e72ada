// The record that the WMV3 and VC-1 parsers write for one frame or field and that the decode engines read. It crosses
// module boundaries, so its layout is fixed. Plain C++.
//
// Syntax elements carry their names of SMPTE 421M. One that the latest header leaves out keeps the value of the last
// header that had it, and is 0 before that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev {

enum ZEV_VC1_PROFILE : uint8_t {
  ZEV_VC1_PROFILE_SIMPLE = 0,
  ZEV_VC1_PROFILE_MAIN = 1,
  ZEV_VC1_PROFILE_ADVANCED = 2,
};

enum ZEV_VC1_PICTURE_TYPE : int32_t {
  ZEV_VC1_PICTURE_I = 0,
  ZEV_VC1_PICTURE_P = 1,
  ZEV_VC1_PICTURE_B = 2,
  ZEV_VC1_PICTURE_BI = 3,
  ZEV_VC1_PICTURE_SKIPPED = 4,
};

enum ZEV_VC1_FRAME_CODING_MODE : uint8_t {
  ZEV_VC1_PROGRESSIVE = 0,
  ZEV_VC1_FRAME_INTERLACE = 1,
  ZEV_VC1_FIELD_INTERLACE = 2,
};

// STRUCT_C of SMPTE 421M Annex J, after the first two bits.
struct ZEVVC1SimpleMainSequence {
  uint8_t thirdProfileBit;
  uint8_t RES_SM;
  uint8_t FRMRTQ_POSTPROC;
  uint8_t BITRTQ_POSTPROC;
  uint8_t LOOPFILTER;
  uint8_t RESERVED3;
  uint8_t MULTIRES;
  uint8_t RESERVED4;
  uint8_t FASTUVMC;
  uint8_t EXTENDED_MV;
  uint8_t DQUANT;
  uint8_t VSTRANSFORM;
  uint8_t RESERVED5;
  uint8_t OVERLAP;
  uint8_t SYNCMARKER;
  uint8_t RANGE_RED;
  uint8_t MAXBFRAMES;
  uint8_t QUANTIZER;  // from the WMV3 parser, the picture's own: 2 non-uniform, 3 uniform
  uint8_t FINTERPFLAG;
  uint8_t RESERVED6;
  uint16_t width;  // macroblocks from the WMV3 parser, pixels from the VC-1 parser
  uint16_t height;
  uint8_t RESPIC;  // of the last I or P picture
  uint8_t reserved;
};

// SMPTE 421M 6.1
struct ZEVVC1AdvancedSequence {
  static constexpr size_t kMaxLeakyBuckets = 32;

  uint8_t LEVEL;
  uint8_t COLORDIFF_FORMAT;
  uint8_t FRMRTQ_POSTPROC;
  uint8_t BITRTQ_POSTPROC;
  uint8_t POSTPROCFLAG;
  uint8_t reserved1;
  uint16_t MAX_CODED_WIDTH;  // pixels
  uint16_t MAX_CODED_HEIGHT;
  uint8_t PULLDOWN;
  uint8_t INTERLACE;
  uint8_t TFCNTRFLAG;
  uint8_t FINTERPFLAG;
  uint8_t RESERVED;
  uint8_t PSF;
  uint8_t DISPLAY_EXT;
  uint8_t reserved2;
  uint16_t DISP_HORIZ_SIZE;
  uint16_t DISP_VERT_SIZE;
  uint8_t ASPECT_RATIO_FLAG;
  uint8_t ASPECT_RATIO;
  uint8_t ASPECT_HORIZ_SIZE;
  uint8_t ASPECT_VERT_SIZE;
  uint8_t FRAMERATE_FLAG;
  uint8_t FRAMERATEIND;
  uint16_t frameRate;  // by FRAMERATEIND: FRAMERATEDR << 8 | FRAMERATENR, or (FRAMERATEEXP + 8) / 8
  uint8_t COLOR_FORMAT_FLAG;
  uint8_t COLOR_PRIM;
  uint8_t TRANSFER_CHAR;
  uint8_t MATRIX_COEF;
  uint8_t HRD_PARAM_FLAG;
  uint8_t HRD_NUM_LEAKY_BUCKETS;
  uint8_t BIT_RATE_EXPONENT;
  uint8_t BUFFER_SIZE_EXPONENT;
  uint16_t HRD_RATE[kMaxLeakyBuckets];
  uint16_t HRD_BUFFER[kMaxLeakyBuckets];
};

// SMPTE 421M 6.2
struct ZEVVC1EntryPoint {
  uint8_t BROKEN_LINK;
  uint8_t CLOSED_ENTRY;
  uint8_t PANSCAN_FLAG;
  uint8_t REFDIST_FLAG;
  uint8_t LOOPFILTER;
  uint8_t FASTUVMC;
  uint8_t EXTENDED_MV;
  uint8_t DQUANT;
  uint8_t VSTRANSFORM;
  uint8_t OVERLAP;
  uint8_t QUANTIZER;
  uint8_t HRD_FULLNESS[ZEVVC1AdvancedSequence::kMaxLeakyBuckets];
  uint8_t CODED_SIZE_FLAG;
  uint16_t CODED_WIDTH;  // pixels; the sequence's maximum without the flag
  uint16_t CODED_HEIGHT;
  uint8_t EXTENDED_DMV;
  uint8_t RANGE_MAPY_FLAG;
  uint8_t RANGE_MAPY;  // 0 without its flag
  uint8_t RANGE_MAPUV_FLAG;
  uint8_t RANGE_MAPUV;  // 0 without its flag
  uint8_t reserved[3];
};

struct ZEVVC1Sequence {
  ZEV_VC1_PROFILE PROFILE;  // says which of the two headers holds
  uint8_t reserved;
  union {
    ZEVVC1AdvancedSequence advanced;
    ZEVVC1SimpleMainSequence simpleMain;
  };
  ZEVVC1EntryPoint entryPoint;  // from the VC-1 parser only
};

// The start of the picture layer, SMPTE 421M 7.1.1 and 9.1.1.
struct ZEVVC1Picture {
  ZEV_VC1_PICTURE_TYPE types[2];  // of the first and the second field; a simple or main picture has the first only
  uint32_t fieldIndex;            // 1 for a second field, otherwise 0
  ZEV_VC1_FRAME_CODING_MODE FCM;
  uint8_t reserved1[3];
  uint8_t TFF;
  uint8_t RFF;
  uint8_t RPTFRM;
  uint8_t reserved2[3];

  // The rest is for the simple and main profiles, from the WMV3 parser.
  uint8_t BFRACTION;  // the row of its code table, from 0
  uint8_t reserved3;
  uint8_t MVRANGE;
  uint8_t PQUANT;
  uint8_t reserved4[9];
  uint8_t HALFQP;
  uint8_t reserved5[9];
  uint8_t BF;
  uint8_t reserved6[2];
  uint8_t PQINDEX;
  uint8_t reserved7[33];
  uint8_t rangeScales[2];  // both 8, or 16 for a range-reduced picture
};

struct ZEVParsedDataVC1 {
  static constexpr uint32_t kMaxBitstreamSize = 1 << 20;
  static constexpr uint32_t kBitstreamAlignment = 128;

  uint32_t sliceCount;   // always 1: a picture goes to the driver in one piece, whatever slices it has
  uint32_t frameNumber;  // counts the parser's records, from 0
  ZEVVC1Sequence sequence;
  ZEVVC1Picture picture;
  uint8_t bitstream[kMaxBitstreamSize];  // VC-1: with its start codes
  uint32_t bitstreamSize;                // with the zero bytes that pad it to the alignment
};

static_assert(offsetof(ZEVParsedDataVC1, sequence) == 8);
static_assert(offsetof(ZEVParsedDataVC1, sequence.simpleMain.LOOPFILTER) == 14);
static_assert(offsetof(ZEVParsedDataVC1, sequence.simpleMain.QUANTIZER) == 27);
static_assert(offsetof(ZEVParsedDataVC1, sequence.simpleMain.width) == 30);
static_assert(offsetof(ZEVParsedDataVC1, sequence.simpleMain.RESPIC) == 34);
static_assert(offsetof(ZEVParsedDataVC1, sequence.advanced.MAX_CODED_WIDTH) == 16);
static_assert(offsetof(ZEVParsedDataVC1, sequence.advanced.DISP_HORIZ_SIZE) == 28);
static_assert(offsetof(ZEVParsedDataVC1, sequence.advanced.frameRate) == 38);
static_assert(offsetof(ZEVParsedDataVC1, sequence.advanced.HRD_RATE) == 48);
static_assert(offsetof(ZEVParsedDataVC1, sequence.entryPoint) == 176);
static_assert(offsetof(ZEVParsedDataVC1, sequence.entryPoint.CODED_SIZE_FLAG) == 219);
static_assert(offsetof(ZEVParsedDataVC1, sequence.entryPoint.RANGE_MAPUV) == 228);
static_assert(offsetof(ZEVParsedDataVC1, picture) == 232);
static_assert(offsetof(ZEVParsedDataVC1, picture.FCM) == 244);
static_assert(offsetof(ZEVParsedDataVC1, picture.TFF) == 248);
static_assert(offsetof(ZEVParsedDataVC1, picture.BFRACTION) == 254);
static_assert(offsetof(ZEVParsedDataVC1, picture.PQUANT) == 257);
static_assert(offsetof(ZEVParsedDataVC1, picture.HALFQP) == 267);
static_assert(offsetof(ZEVParsedDataVC1, picture.BF) == 277);
static_assert(offsetof(ZEVParsedDataVC1, picture.PQINDEX) == 280);
static_assert(offsetof(ZEVParsedDataVC1, bitstream) == 316);
static_assert(sizeof(ZEVParsedDataVC1) == 1'048'896);

}  // namespace zev
