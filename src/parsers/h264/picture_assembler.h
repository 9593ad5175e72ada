// Collects the slices of one picture after another and lays each picture out as its record. Plain C++; one thread at a
// time.
#pragma once

#include <optional>
#include <vector>

#include "parsers/bitstream/byte_span.h"
#include "parsers/h264/picture_order.h"
#include "parsers/h264/sei.h"
#include "parsers/h264/slice_header.h"
#include "zev/parsed_data_h264.h"

namespace zev::h264 {

// A slice's bytes, which stay in the input until the record is written.
struct SliceData {
  ByteSpan bytes;      // what goes to the driver: the NAL unit, or only what follows its headers
  size_t nalUnitSize;  // the room that it takes either way
  bool withStartCode;  // the same holds for the start code
};

class PictureAssembler {
 public:
  bool HasPicture() const { return m_lastSlice.has_value(); }

  // Whether the slice must wait until the picture at hand has been finished.
  bool IsEndedBy(const SliceHeader& slice) const { return HasPicture() && IsNewPicture(*m_lastSlice, slice); }

  void StoreSlice(const SliceHeader& slice, const SliceData& data, const PictureTiming& timing, int32_t viewId);

  // These need a picture; Write one that fits.
  const SpsPtr& Sps() const { return m_lastSlice->pSps; }
  const SliceHeader& LastSlice() const { return *m_lastSlice; }
  bool IsIntra() const { return m_isIntra; }
  int32_t OrderCount() const;  // of the frame, or of the field
  bool FitsRecord() const;
  void Write(ZEVParsedDataH264& record) const;
  void Write(ZEVParsedDataH264MVC& record) const;

  // Lets go of the picture at hand, written or not.
  void FinishPicture();

 private:
  void WritePictureValues(ZEVParsedDataH264& record) const;
  void WriteBitstream(ZEVParsedDataH264& record) const;
  void WriteSliceValues(ZEVH264Slice& entry) const;

  // Of the picture at hand.
  std::optional<SliceHeader> m_lastSlice;
  std::vector<SliceData> m_slices;  // no more than one too many for a record
  uint64_t m_bitstreamSize = 0;     // before padding
  OrderCounts m_orderCounts;
  bool m_isIntra = true;  // every slice so far
  PictureTiming m_timing;
  int32_t m_viewId = 0;

  // Of the stream. A record repeats the last value of an element that its own slices do not carry.
  PictureOrder m_baseViewOrder;
  PictureOrder m_otherViewOrder;
  uint32_t m_pictureCount = 0;
  bool m_followsUnmarkAll = false;
  bool m_spForSwitch = false;
  bool m_directSpatial = false;
  ZEVH264PredWeightTable m_weights{};
  RefPicMarking m_marking;
};

}  // namespace zev::h264
