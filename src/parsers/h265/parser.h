// The H.265 parser proper: from extradata and samples to one record for each access unit. It reads headers only, and
// drops every NAL unit that is damaged. Plain C++; one thread at a time.
#pragma once

#include <optional>
#include <vector>

#include "parsers/bitstream/byte_span.h"
#include "parsers/bitstream/record_output.h"
#include "parsers/h265/nal_unit.h"
#include "parsers/h265/picture_order.h"
#include "parsers/h265/picture_slots.h"
#include "parsers/h265/slice_header.h"
#include "zev/parsed_data_h265.h"
#include "zev/result.h"
#include "zev/types.h"

namespace zev::h265 {

inline constexpr wchar_t kTraceScope[] = L"H265Parser_fast";

class Parser {
 public:
  // Keeps the parameter sets of an hvcC record or of Annex B extradata, and expects samples in the matching form.
  // Extradata that is refused changes nothing.
  void ReadExtraData(ByteSpan extradata);

  // Writes a record when the sample holds a usable slice segment. ZEV_FAIL for an empty sample, ZEV_OUT_OF_MEMORY when
  // the output has no room.
  ZEV_RESULT ParseAccessUnit(ByteSpan sample, RecordOutput& output);

  // The next sample does not continue the earlier ones, as after a seek. As at the start of the stream, no earlier
  // picture is a reference, and the next CRA picture starts a coded video sequence whose skipped leading pictures give
  // no record. Nor does a picture before that IRAP picture that predicts from one that was never decoded.
  void Flush();

  // Of the last picture; empty before the first.
  ZEVRect GetCropRect() const { return m_crop; }
  // Of the last picture's SPS, or before the first picture of SPS 0.
  int32_t GetDPBSize() const;

 private:
  // What the sample at hand has for its record.
  struct AccessUnit {
    std::vector<ByteSpan> units;
    uint64_t size = 0;  // with their start codes
    bool hasSlice = false;
    bool isWhole = false;  // another picture began in the sample, and its units go nowhere
  };

  enum class Segment { Dropped, OfThisPicture, OfAnotherPicture };

  void HandleNalu(const NalUnit& unit, AccessUnit& accessUnit);
  void HandleParameterSet(const NalUnit& unit);
  Segment HandleSliceSegment(const NalUnit& unit, bool hasPicture);
  // Answers whether the picture goes to the driver.
  bool StartPicture(const NalUnit& unit, const SliceHeader& slice, const Sps& sps);
  bool IsLeftOut(const NalUnit& unit, const SliceHeader& slice, const PictureSlots::NewPicture& picture) const;
  ZEV_RESULT CreateOutputData(const AccessUnit& accessUnit, RecordOutput& output) const;

  size_t m_lengthSize = 0;  // 0: the samples have start codes
  std::vector<uint8_t> m_scratch;
  ParameterSets m_sets;
  uint32_t m_activeSpsId = 0;

  std::optional<SliceHeader> m_previousSlice;  // nothing after a segment that was dropped
  std::optional<int32_t> m_pictureLsb;         // the current picture's slice_pic_order_cnt_lsb
  bool m_isPictureLeftOut = false;             // its segments give no record
  PictureOrder m_order;
  PictureSlots m_slots;

  ZEVH265PictureParameters m_parameters = {};
  ZEVH265Matrices m_matrices = {};
  ZEVRect m_crop = {};
};

}  // namespace zev::h265
