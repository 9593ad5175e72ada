/*
 * Gathers the slices of a picture and writes them, with the values of its headers, into a
 * fixed-size record. StoreSlice keeps views into the input, so the input must outlive the call to
 * Write. The presence of m_lastSlice marks a picture as begun, and FinishPicture clears it along
 * with the slices. Order counts, the picture count and the last values of optional elements live
 * on from picture to picture.
 */
#include "parsers/h264/picture_assembler.h"

#include <algorithm>

#include "parsers/h264/nal_unit.h"
#include "parsers/h264/scaling_lists.h"

namespace zev::h264 {
namespace {

// Padded adds from 1 to 256 bytes: 500 becomes 512, but 512 becomes 768.
constexpr uint64_t kPaddingUnit = 256;

// The first slice has the short start code, every other the long one.
ByteSpan StartCodeOf(size_t sliceIndex) { return ByteSpan(kLongStartCode).subspan(sliceIndex == 0 ? 1 : 0); }

// There is always some padding, even after a whole number of units.
uint64_t Padded(uint64_t size) { return (size / kPaddingUnit + 1) * kPaddingUnit; }

}  // namespace

// The caller asks IsEndedBy first and finishes the old picture if need be; nothing here detects a
// new one.
void PictureAssembler::StoreSlice(const SliceHeader& slice, const SliceData& data, const PictureTiming& timing,
                                  int32_t viewId) {
  // One slice beyond the limit is still stored, and it is what makes FitsRecord fail. Later ones
  // are not counted, so the list stays bounded however many slices arrive.
  if (m_slices.size() <= ZEVParsedDataH264::kMaxSlices) {
    m_slices.push_back(data);
    m_bitstreamSize += StartCodeOf(m_slices.size() - 1).size() + data.nalUnitSize;
  }
  // Decoding an order count advances the state of its view, so it happens once, at the picture's
  // first slice. This and the next statement must come before m_lastSlice is set, as HasPicture
  // turns true then.
  if (!HasPicture()) m_orderCounts = (slice.view_id ? m_otherViewOrder : m_baseViewOrder).DecodePOC(slice);
  // The first slice starts afresh, whatever the last picture left behind; after that a single
  // slice of another type makes the answer false for good.
  m_isIntra =
      (m_isIntra || !HasPicture()) && (slice.slice_type == ZEV_H264_SLICE_I || slice.slice_type == ZEV_H264_SLICE_SI);
  m_lastSlice = slice;
  m_timing = timing;
  m_viewId = viewId;
  // From here on, an element that the slice lacks leaves the value of an earlier slice, perhaps of
  // an earlier picture, in force.
  m_spForSwitch = slice.sp_for_switch_flag.value_or(m_spForSwitch);
  m_directSpatial = slice.direct_spatial_mv_pred_flag.value_or(m_directSpatial);
  if (slice.weights) m_weights = *slice.weights;
  if (slice.marking) m_marking = *slice.marking;
}

// A frame counts as the lower of its two fields, so top 8 and bottom 9 give 8. For a single field
// only its own count is meaningful, as the other one may be left from an earlier picture.
int32_t PictureAssembler::OrderCount() const {
  if (!m_lastSlice->field_pic_flag) return std::min(m_orderCounts.top, m_orderCounts.bottom);
  return m_lastSlice->bottom_field_flag ? m_orderCounts.bottom : m_orderCounts.top;
}

// The padded size is what gets compared, since WriteBitstream fills the buffer up to that size.
// Write does not check again.
bool PictureAssembler::FitsRecord() const {
  return m_slices.size() <= ZEVParsedDataH264::kMaxSlices &&
         Padded(m_bitstreamSize) <= ZEVParsedDataH264::kMaxBitstreamSize;
}

void PictureAssembler::Write(ZEVParsedDataH264& record) const {
  record.sps = *m_lastSlice->pSps;
  record.pps = *m_lastSlice->pPps;
  // This works on the copies in the record, so both sets must be in place before it.
  record.scalingLists = AssignScalingMatrices(record.sps, record.pps);
  record.crop = CropRect(record.sps);
  record.MaxFrameNum = MaxFrameNum(record.sps);
  WritePictureValues(record);
  WriteBitstream(record);
}

// Whatever the subset sequence parameter set says, the record describes two views of which view 1 predicts from view 0.
void PictureAssembler::Write(ZEVParsedDataH264MVC& record) const {
  Write(record.picture);
  record.view = {};
  record.view.viewCount = 2;
  record.view.view_id = m_viewId;
  record.view.isSecondView = m_viewId == 1;
  // The flag serves as a number: one reference for the second view, none for the first.
  for (ZEVH264ViewInfo::References& list : record.view.references) list.count = record.view.isSecondView;
  std::ranges::fill(record.reserved, 0);
}

void PictureAssembler::WritePictureValues(ZEVParsedDataH264& record) const {
  const SliceHeader& slice = *m_lastSlice;
  record.TopFieldOrderCnt = m_orderCounts.top;
  record.BottomFieldOrderCnt = m_orderCounts.bottom;
  // Dropped pictures count too, since FinishPicture raises the count whether or not a record was
  // written.
  record.pictureIndex = static_cast<int32_t>(m_pictureCount);
  record.isIntra = slice.slice_type == ZEV_H264_SLICE_I;
  record.bottom_field_flag = slice.bottom_field_flag;
  record.field_pic_flag = slice.field_pic_flag;
  record.nal_ref_idc = slice.nal_ref_idc;
  record.frame_num = slice.frame_num;
  record.sp_for_switch_flag = m_spForSwitch;
  record.pic_struct_present_flag = m_timing.pic_struct_present_flag;
  record.pic_struct = m_timing.pic_struct;
  record.IdrPicFlag = slice.IdrPicFlag;
  record.direct_spatial_mv_pred_flag = m_directSpatial;
  record.cabac_init_idc = slice.cabac_init_idc;
  record.followsUnmarkAll = m_followsUnmarkAll;
  record.long_term_reference_flag = m_marking.long_term_reference_flag;
  std::ranges::copy(m_marking.operations, record.memoryOperations);
  // Unlike the two values above, this one is not carried over: it is false when the last slice has
  // no marking of its own.
  record.adaptive_ref_pic_marking_mode_flag = slice.marking && slice.marking->adaptive_ref_pic_marking_mode_flag;
  record.slice_type = slice.slice_type;
}

// Needs a picture for which FitsRecord holds, as neither the slice array nor the buffer is checked
// here. Units of 100 and 200 bytes with their start codes make 3 + 100 + 4 + 200 = 307 bytes,
// padded to 512. The entries are then offset 0, size 103 and offset 103, size 409.
void PictureAssembler::WriteBitstream(ZEVParsedDataH264& record) const {
  record.bitstreamSize = static_cast<uint32_t>(Padded(m_bitstreamSize));
  record.sliceCount = static_cast<int32_t>(m_slices.size());

  uint8_t* pOut = record.bitstream;
  uint32_t offset = 0;
  for (size_t i = 0; i < m_slices.size(); ++i) {
    const SliceData& data = m_slices[i];
    const ByteSpan startCode = StartCodeOf(i);
    if (data.withStartCode) pOut = std::copy(startCode.begin(), startCode.end(), pOut);
    pOut = std::copy(data.bytes.begin(), data.bytes.end(), pOut);
    // Zeros stand in for headers that were left out, so that the slice still fills nalUnitSize.
    // For a whole unit the count is zero.
    pOut = std::fill_n(pOut, data.nalUnitSize - data.bytes.size(), uint8_t{0});

    ZEVH264Slice& entry = record.slices[i];
    const bool isLast = i + 1 == m_slices.size();
    entry.offset = offset;
    // The last entry takes in the padding, so the sizes add up to bitstreamSize.
    entry.size = isLast ? record.bitstreamSize - offset : static_cast<uint32_t>(startCode.size() + data.nalUnitSize);
    WriteSliceValues(entry);
    offset += entry.size;
  }
  // Clears the padding, and with it the room of a start code that was not written.
  std::fill(pOut, record.bitstream + record.bitstreamSize, uint8_t{0});
}

void PictureAssembler::WriteSliceValues(ZEVH264Slice& entry) const {
  const SliceHeader& slice = *m_lastSlice;
  entry.first_mb_in_slice = slice.first_mb_in_slice;
  entry.FilterOffsetA = slice.FilterOffsetA;
  entry.FilterOffsetB = slice.FilterOffsetB;
  entry.disable_deblocking_filter_idc = slice.disable_deblocking_filter_idc;
  entry.slice_type = slice.slice_type;
  entry.weights = m_weights;
  std::fill(std::begin(entry.reserved), std::end(entry.reserved), uint8_t{0});
  entry.SliceQPY = slice.SliceQPY;
}

void PictureAssembler::FinishPicture() {
  if (!HasPicture()) return;
  // Must be read before the reset below, for the next picture's record tells whether this one
  // unmarked all references.
  m_followsUnmarkAll = m_lastSlice->UnmarksAllReferences();
  ++m_pictureCount;
  m_lastSlice.reset();
  m_slices.clear();
  m_bitstreamSize = 0;
}

}  // namespace zev::h264
