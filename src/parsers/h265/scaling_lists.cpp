/*
 * Builds the quantiser scaling matrices, either the standard's defaults or those coded in a
 * parameter set. Both functions walk the four block sizes and their matrices in the same order,
 * and reach the storage through ListAt, which hides that each size has its own array. Coded lists
 * are laid over a full set of defaults, and may copy an earlier list of the same size. Read errors
 * stay in the reader, so its state decides whether the result may be used.
 */
#include "parsers/h265/scaling_lists.h"

#include <algorithm>
#include <span>

namespace zev::h265 {
namespace {

constexpr uint32_t kSizeCount = 4;
constexpr uint8_t kFlat = 16;

// H.265 Table 7-6
constexpr uint8_t kDefaultIntra[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17,  18, 21,
    19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25,  25, 29,
    31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115,
};
constexpr uint8_t kDefaultInter[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
    20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
    28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91,
};

// A view into a ZEVH265Matrices, which must outlive it. Writing through it changes the matrices,
// even if the List is const.
struct List {
  std::span<uint8_t> coefficients;
  uint8_t* pDc = nullptr;  // only the two largest sizes have one
};

// The first half of a size's lists is for intra prediction. The largest size has them for luma only.
uint32_t MatrixCount(uint32_t sizeId) { return sizeId == 3 ? 2 : 6; }

List ListAt(ZEVH265Matrices& matrices, uint32_t sizeId, uint32_t matrixId) {
  switch (sizeId) {
    case 0: return {matrices.ucScalingLists0[matrixId]};
    case 1: return {matrices.ucScalingLists1[matrixId]};
    case 2: return {matrices.ucScalingLists2[matrixId], &matrices.ucScalingListDCCoefSizeID2[matrixId]};
    default: return {matrices.ucScalingLists3[matrixId], &matrices.ucScalingListDCCoefSizeID3[matrixId]};
  }
}

// Each coefficient is coded as a difference from the one before. The first builds on 8, or on the
// DC value where there is one: a coded 8 gives a DC of 16, and a first difference of 0 then gives
// 16 too.
void ReadList(ExpGolombReader& reader, const List& list) {
  uint8_t nextCoef = 8;
  if (list.pDc != nullptr) nextCoef = *list.pDc = reader.ReadSE(-7, 247) + 8;
  for (uint8_t& coefficient : list.coefficients) {
    // The eight-bit type does the wrapping: 250 plus 10 becomes 4.
    nextCoef += reader.ReadSE(-128, 127);  // modulo 256
    coefficient = nextCoef;
  }
}

// Both lists must be of the same size, so that the coefficient counts agree and either both have a
// DC value or neither has.
void CopyList(const List& from, const List& to) {
  std::ranges::copy(from.coefficients, to.coefficients.begin());
  if (to.pDc != nullptr) *to.pDc = *from.pDc;
}

}  // namespace

ZEVH265Matrices DefaultScalingLists() {
  ZEVH265Matrices matrices;
  for (uint32_t sizeId = 0; sizeId < kSizeCount; ++sizeId) {
    for (uint32_t matrixId = 0; matrixId < MatrixCount(sizeId); ++matrixId) {
      const List list = ListAt(matrices, sizeId, matrixId);
      if (list.pDc != nullptr) *list.pDc = kFlat;
      if (sizeId == 0) {
        std::ranges::fill(list.coefficients, kFlat);
      } else {
        // Matrices 0 to 2 are intra and 3 to 5 inter; for the largest size, 0 is intra and 1
        // inter.
        const bool intra = matrixId < MatrixCount(sizeId) / 2;
        std::ranges::copy(intra ? kDefaultIntra : kDefaultInter, list.coefficients.begin());
      }
    }
  }
  return matrices;
}

ZEVH265Matrices ReadScalingListData(ExpGolombReader& reader) {
  ZEVH265Matrices matrices = DefaultScalingLists();
  for (uint32_t sizeId = 0; sizeId < kSizeCount; ++sizeId) {
    for (uint32_t matrixId = 0; matrixId < MatrixCount(sizeId); ++matrixId) {
      const List list = ListAt(matrices, sizeId, matrixId);
      if (reader.ReadFlag()) {  // scaling_list_pred_mode_flag
        ReadList(reader, list);
      } else if (const uint32_t delta = reader.ReadUE(0, matrixId); delta != 0) {  // 0 leaves the default
        // The source has its final values already, because lists are read in ascending order:
        // matrix 4 with a delta of 3 copies matrix 1. The limit on delta keeps the source from
        // lying before matrix 0.
        CopyList(ListAt(matrices, sizeId, matrixId - delta), list);
      }
    }
  }
  return matrices;
}

}  // namespace zev::h265
