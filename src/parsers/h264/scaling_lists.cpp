/*
 * Parses the scaling lists that a parameter set codes, and resolves them into the lists that a
 * picture uses. ReadScalingMatrix stores what the stream says, with presence and default flags but
 * no fall-back. AssignScalingMatrices then lays the sequence's matrix over flat lists and the
 * picture's over the result, in that order, because the picture's fall-back depends on what the
 * sequence left. Coded values leave the zig-zag order as they are read, so the later steps copy
 * whole lists in raster order.
 */
#include "parsers/h264/scaling_lists.h"

#include <algorithm>
#include <span>

namespace zev::h264 {
namespace {

constexpr int32_t k4x4ListCount = 6;
// A list of equal weights treats all frequencies alike; it stands where neither parameter set has
// a matrix.
constexpr int32_t kFlatScale = 16;

// H.264 Tables 8-13 and 8-14: the raster position of each step of the frame zig-zag scan.
constexpr uint8_t kScan4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kScan8x8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// H.264 Tables 7-3 and 7-4 in raster order: intra, then inter.
constexpr int32_t kDefault4x4[2][16] = {{6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42},
                                        {10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34}};
constexpr int32_t kDefault8x8[2][64] = {
    {6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29, 13, 16, 18, 23, 25, 27,
     29, 31, 16, 18, 23, 25, 27, 29, 31, 33, 18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29,
     31, 33, 36, 38, 25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42},
    {9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25, 15, 17, 19, 21, 22, 24,
     25, 27, 17, 19, 21, 22, 24, 25, 27, 28, 19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25,
     27, 28, 30, 32, 22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35}};

// H.264 7.3.2.1.1.1. Answers useDefaultScalingMatrixFlag.
bool ReadScalingList(ExpGolombReader& reader, std::span<const uint8_t> scan, std::span<int32_t> list) {
  bool useDefault = false;
  // The first delta counts from 8, so a delta of 8 makes the first entry 16.
  int32_t lastScale = 8;
  int32_t nextScale = 8;
  for (const uint8_t position : scan) {
    if (nextScale != 0) {
      // Adding 256 keeps the dividend positive, since % keeps the sign in C++: 8 - 128 + 256 =
      // 136. Sums wrap as well: 250 + 10 + 256 = 516 gives 4.
      nextScale = (lastScale + reader.ReadSE(-128, 127) + 256) % 256;
      // Position 0 is the scan's first step. A zero there, from a delta of -8, asks for the
      // default list; a zero later only ends the deltas. No delta is read after a zero, so the
      // answer stands.
      useDefault = position == 0 && nextScale == 0;
    }
    if (nextScale != 0) lastScale = nextScale;
    // After a zero, the rest of the list repeats the last scale without reading any bits.
    list[position] = lastScale;
  }
  return useDefault;
}

// H.264 Table 7-2. With `inherit` (fall-back rule B) an absent luma list stays what the sequence made it; without
// (rule A) it is the default one.
void ApplyMatrix(const ZEVH264ScalingMatrix& matrix, bool inherit, ZEVH264ScalingLists& lists) {
  for (int32_t i = 0; i < k4x4ListCount; ++i) {
    // Lists 0 to 2 are intra and 3 to 5 inter, so i / 3 picks the default and i % 3 == 0 marks the
    // first of each group.
    const auto& defaultList = kDefault4x4[i / 3];
    if (matrix.scaling_list_present_flag[i]) {
      std::ranges::copy(matrix.UseDefaultScalingMatrix4x4Flag[i] ? defaultList : matrix.ScalingList4x4[i],
                        lists.lists4x4[i]);
    } else if (i % 3 != 0) {
      // Copies the list resolved one round earlier, so the loop must ascend: if only list 0 is
      // present, 1 and 2 both end up equal to it. List 3 does not take after list 2.
      std::ranges::copy(lists.lists4x4[i - 1], lists.lists4x4[i]);
    } else if (!inherit) {
      std::ranges::copy(defaultList, lists.lists4x4[i]);
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    if (matrix.scaling_list_present_flag[k4x4ListCount + i]) {
      std::ranges::copy(matrix.UseDefaultScalingMatrix8x8Flag[i] ? kDefault8x8[i] : matrix.ScalingList8x8[i],
                        lists.lists8x8[i]);
    } else if (!inherit) {
      std::ranges::copy(kDefault8x8[i], lists.lists8x8[i]);
    }
  }
}

}  // namespace

void ReadScalingMatrix(ExpGolombReader& reader, int32_t count8x8, ZEVH264ScalingMatrix& matrix) {
  matrix.scaling_matrix_present_flag = reader.ReadFlag();
  if (!matrix.scaling_matrix_present_flag) return;
  // The presence flags of both sizes share one index: i = 7 is the 8x8 list with index 1.
  for (int32_t i = 0; i < k4x4ListCount + count8x8; ++i) {
    matrix.scaling_list_present_flag[i] = reader.ReadFlag();
    if (!matrix.scaling_list_present_flag[i]) continue;
    if (i < k4x4ListCount) {
      matrix.UseDefaultScalingMatrix4x4Flag[i] = ReadScalingList(reader, kScan4x4, matrix.ScalingList4x4[i]);
    } else {
      const int32_t index = i - k4x4ListCount;
      matrix.UseDefaultScalingMatrix8x8Flag[index] = ReadScalingList(reader, kScan8x8, matrix.ScalingList8x8[index]);
    }
  }
}

ZEVH264ScalingLists AssignScalingMatrices(const ZEVH264Sps& sps, const ZEVH264Pps& pps) {
  ZEVH264ScalingLists lists;
  for (auto& list : lists.lists4x4) std::ranges::fill(list, kFlatScale);
  for (auto& list : lists.lists8x8) std::ranges::fill(list, kFlatScale);
  const bool sequenceHasMatrix = sps.scaling.scaling_matrix_present_flag;
  if (sequenceHasMatrix) ApplyMatrix(sps.scaling, /*inherit=*/false, lists);
  // Without a sequence matrix, a list absent here becomes the default one, not the flat one filled
  // in above.
  if (pps.scaling.scaling_matrix_present_flag) ApplyMatrix(pps.scaling, sequenceHasMatrix, lists);
  return lists;
}

}  // namespace zev::h264
