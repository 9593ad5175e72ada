// The MPEG-4 Part 2 parser proper: from extradata and inputs to one record for each VOP that the hardware can decode.
// It passes over S-VOPs, VOPs that are not coded or are cut short, VOPs that predict from one that was never decoded,
// and all before the first VOL header. Plain C++; one thread at a time.
#pragma once

#include <optional>
#include <vector>

#include "parsers/bitstream/anchor_count.h"
#include "parsers/bitstream/mpeg_unit.h"
#include "parsers/bitstream/record_output.h"
#include "parsers/mpeg4/vop_clock.h"
#include "zev/parsed_data_mpeg4.h"
#include "zev/result.h"
#include "zev/types.h"

namespace zev::mpeg4 {

class Parser {
 public:
  Parser() = default;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The headers take effect once, before the next input, so that later ones from the stream hold.
  void SetExtraData(ByteSpan extradata) { m_extradata.assign(extradata.begin(), extradata.end()); }

  // Drops what is left of the last input and writes the first VOP of this one, if it has any. ZEV_REPEAT when another
  // follows, which ParseNextVop writes; the input itself is not needed for that. ZEV_INVALID_ARG for a VOP that is too
  // large for a record; ZEV_OUT_OF_MEMORY when the output has no room, after which the same call may be made again.
  ZEV_RESULT ParseVops(ByteSpan input, RecordOutput& output);
  ZEV_RESULT ParseNextVop(RecordOutput& output);

  // The next input does not continue the earlier ones, as after a seek: no VOP before it is a reference.
  void Flush();

  // 0 x 0 before the first VOL header, and for a layer that is not rectangular.
  ZEVSize GetSize() const;

 private:
  struct Vop {
    ZEVMPEG4Vop header;
    ByteSpan bytes;
  };

  void ReadExtraData();
  std::optional<Vop> TakeVop(ByteSpan& rest);
  std::optional<ZEVMPEG4Vop> ReadVop(ByteSpan payload);
  bool ReadHeader(const MpegUnit& unit);
  void ParseVisualObjectSequence(ByteSpan payload);
  void ParseGroupOfVop(ByteSpan payload);
  ZEV_RESULT BuildParsedData(const Vop& vop, RecordOutput& output);

  std::vector<uint8_t> m_extradata;  // until it has been read
  std::optional<ZEVMPEG4Vol> m_vol;
  ZEVMPEG4ProfileAndLevel m_profileAndLevel = {};
  VopClock m_clock;
  AnchorCount m_anchors;
  uint32_t m_pictureCount = 0;

  // What followed the first VOP of the input, mostly nothing. The other two point into it.
  std::vector<uint8_t> m_backlog;
  std::optional<Vop> m_nextVop;
  ByteSpan m_rest;
};

}  // namespace zev::mpeg4
