// The DXVA structures that more than one builder fills or reads, with the field names of the DXVA specifications.
// They are declared here so that the builders need no Windows header. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zev::dxva {

// bPicStructure
inline constexpr uint8_t kTopFieldPicture = 1;
inline constexpr uint8_t kBottomFieldPicture = 2;
inline constexpr uint8_t kFramePicture = 3;

// wForwardRefPictureIndex and wBackwardRefPictureIndex
inline constexpr uint16_t kNoReference = 0xFFFF;

// Bits of wBitstreamPCEelements
inline constexpr uint16_t kPceProgressiveFrame = 1 << 3;
inline constexpr uint16_t kPceTopFieldFirst = 1 << 11;

#pragma pack(push, 1)

// DXVA_PictureParameters: MPEG-1, MPEG-2, WMV3, VC-1 and MJPEG.
struct PictureParameters {
  uint16_t wDecodedPictureIndex;
  uint16_t wDeblockedPictureIndex;
  uint16_t wForwardRefPictureIndex;
  uint16_t wBackwardRefPictureIndex;
  uint16_t wPicWidthInMBminus1;
  uint16_t wPicHeightInMBminus1;
  uint8_t bMacroblockWidthMinus1;
  uint8_t bMacroblockHeightMinus1;
  uint8_t bBlockWidthMinus1;
  uint8_t bBlockHeightMinus1;
  uint8_t bBPPminus1;
  uint8_t bPicStructure;
  uint8_t bSecondField;
  uint8_t bPicIntra;
  uint8_t bPicBackwardPrediction;
  uint8_t bBidirectionalAveragingMode;
  uint8_t bMVprecisionAndChromaRelation;
  uint8_t bChromaFormat;
  uint8_t bPicScanFixed;
  uint8_t bPicScanMethod;
  uint8_t bPicReadbackRequests;
  uint8_t bRcontrol;
  uint8_t bPicSpatialResid8;
  uint8_t bPicOverflowBlocks;
  uint8_t bPicExtrapolation;
  uint8_t bPicDeblocked;
  uint8_t bPicDeblockConfined;
  uint8_t bPic4MVallowed;
  uint8_t bPicOBMC;
  uint8_t bPicBinPB;
  uint8_t bMV_RPS;
  uint8_t bReservedBits;
  uint16_t wBitstreamFcodes;
  uint16_t wBitstreamPCEelements;
  uint8_t bBitstreamConcealmentNeed;
  uint8_t bBitstreamConcealmentMethod;
};

// DXVA_QmatrixData
struct QmatrixData {
  uint8_t bNewQmatrix[4];
  uint16_t Qmatrix[4][64];
};

// DXVA_SliceInfo
struct SliceInfo {
  uint16_t wHorizontalPosition;
  uint16_t wVerticalPosition;
  uint32_t dwSliceBitsInBuffer;
  uint32_t dwSliceDataLocation;
  uint8_t bStartCodeBitOffset;
  uint8_t bReservedBits;
  uint16_t wMBbitOffset;
  uint16_t wNumberMBsInSlice;
  uint16_t wQuantizerScaleCode;
  uint16_t wBadSliceChopping;
};

#pragma pack(pop)

static_assert(sizeof(PictureParameters) == 44);
static_assert(sizeof(QmatrixData) == 516);
static_assert(sizeof(SliceInfo) == 22);

// Parameters that say no more than this: macroblocks of 16 x 16, blocks of 8 x 8, and 8 bits a sample.
constexpr PictureParameters FourTwoZeroPicture() {
  return {.bMacroblockWidthMinus1 = 15,
          .bMacroblockHeightMinus1 = 15,
          .bBlockWidthMinus1 = 7,
          .bBlockHeightMinus1 = 7,
          .bBPPminus1 = 7};
}

inline void SetMatrix(QmatrixData& data, size_t which, const std::array<uint8_t, 64>& weights) {
  data.bNewQmatrix[which] = 1;
  for (size_t i = 0; i < weights.size(); ++i) data.Qmatrix[which][i] = weights[i];
}

}  // namespace zev::dxva
