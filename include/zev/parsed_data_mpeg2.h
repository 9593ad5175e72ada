// The record that the MPEG-2 and MPEG-1 parser writes for one picture and that the decode engines read. It crosses
// module boundaries, so its layout is fixed. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zev {

// picture_coding_type, ISO/IEC 13818-2 Table 6-12.
enum ZEV_MPEG2_PICTURE_TYPE : int32_t {
  ZEV_MPEG2_PICTURE_I = 1,
  ZEV_MPEG2_PICTURE_P = 2,
  ZEV_MPEG2_PICTURE_B = 3,
  ZEV_MPEG2_PICTURE_D = 4,  // MPEG-1 only
};

// picture_structure, ISO/IEC 13818-2 Table 6-14.
enum ZEV_MPEG2_PICTURE_STRUCTURE : int32_t {
  ZEV_MPEG2_TOP_FIELD = 1,
  ZEV_MPEG2_BOTTOM_FIELD = 2,
  ZEV_MPEG2_FRAME = 3,
};

// Intra, non-intra, chroma intra and chroma non-intra.
struct ZEVMPEG2Matrices {
  std::array<uint8_t, 4> loaded;  // by the latest sequence header or quant matrix extension
  // A matrix from the stream is in its zigzag order; the default one is row by row.
  std::array<std::array<uint8_t, 64>, 4> values;
};

struct ZEVParsedDataMPEG2 {
  static constexpr size_t kBitstreamRoom = 2'097'152;

  uint32_t pictureNumber;  // counts the parser's records from 0
  uint32_t width;
  uint32_t height;
  ZEV_MPEG2_PICTURE_STRUCTURE picture_structure;
  ZEV_MPEG2_PICTURE_TYPE picture_coding_type;
  uint16_t fCodes;           // as DXVA's wBitstreamFcodes
  uint16_t codingExtension;  // as DXVA's wBitstreamPCEelements
  ZEVMPEG2Matrices matrices;
  uint8_t bitstream[kBitstreamRoom];  // MPEG-2: the input from the first slice on; MPEG-1: all of it
  uint32_t bitstreamSize;
  uint8_t isMPEG2;
};

static_assert(offsetof(ZEVParsedDataMPEG2, fCodes) == 20);
static_assert(offsetof(ZEVParsedDataMPEG2, matrices.values) == 28);
static_assert(offsetof(ZEVParsedDataMPEG2, bitstream) == 284);
static_assert(offsetof(ZEVParsedDataMPEG2, isMPEG2) == 2'097'440);
static_assert(sizeof(ZEVParsedDataMPEG2) == 2'097'444);

}  // namespace zev
