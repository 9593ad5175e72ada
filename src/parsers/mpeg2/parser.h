// The MPEG-2 and MPEG-1 parser proper: from each input to at most one record. It reads the headers up to the first
// slice and passes the rest on unseen. Plain C++; one thread at a time.
#pragma once

#include <optional>

#include "parsers/bitstream/anchor_count.h"
#include "parsers/bitstream/mpeg_unit.h"
#include "parsers/bitstream/record_output.h"
#include "parsers/mpeg2/headers.h"
#include "zev/result.h"
#include "zev/types.h"

namespace zev::mpeg2 {

class Parser {
 public:
  explicit Parser(bool isMPEG2) : m_headers{.isMPEG2 = isMPEG2} {}

  // A damaged header ends the parse without a record, and what it would have replaced stays. So does a picture
  // before the first sequence header, and one that predicts from a picture that was never decoded. ZEV_INVALID_ARG for
  // a picture that is too large for a record, ZEV_OUT_OF_MEMORY when the output has no room.
  ZEV_RESULT ParsePicture(ByteSpan input, RecordOutput& output);

  // The next input does not continue the earlier ones, as after a seek: no picture before it is a reference.
  void Flush();

  ZEVSize GetSize() const;

 private:
  // What an input holds behind the headers of its first picture.
  struct Slices {
    bool hasPicture;
    ByteSpan bytes;  // may be empty
  };

  std::optional<Slices> ParseHeaders(ByteSpan input);
  bool ReadHeader(const MpegUnit& unit);
  bool AdmitsPicture(ByteSpan slices);
  ZEV_RESULT BuildParsedData(ByteSpan bitstream, RecordOutput& output);

  Headers m_headers;
  AnchorCount m_anchors;
  uint32_t m_pictureCount = 0;
};

}  // namespace zev::mpeg2
