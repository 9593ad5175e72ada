#include "parsers/mpeg4/parser.h"

#include <cstring>
#include <utility>

#include "base/check.h"
#include "parsers/bitstream/stream_error.h"
#include "parsers/mpeg4/syntax.h"
#include "parsers/mpeg4/vol_header.h"
#include "parsers/mpeg4/vop_header.h"

namespace zev::mpeg4 {

ZEV_RESULT Parser::ParseVops(ByteSpan input, RecordOutput& output) {
  m_nextVop.reset();
  ReadExtraData();
  if (input.empty()) ReportEmptyInput();

  const VopClock clockBefore = m_clock;
  const std::optional<Vop> first = TakeVop(input);
  if (!first) return ZEV_OK;
  const ZEV_RESULT result = BuildParsedData(*first, output);
  if (result == ZEV_OUT_OF_MEMORY) m_clock = clockBefore;  // a second try must not count the seconds twice
  if (result != ZEV_OK) return result;

  m_backlog.assign(input.begin(), input.end());
  m_rest = m_backlog;
  m_nextVop = TakeVop(m_rest);
  return m_nextVop ? ZEV_REPEAT : ZEV_OK;
}

ZEV_RESULT Parser::ParseNextVop(RecordOutput& output) {
  if (!m_nextVop) return ZEV_OK;
  const ZEV_RESULT result = BuildParsedData(*m_nextVop, output);
  if (result != ZEV_OUT_OF_MEMORY) m_nextVop = TakeVop(m_rest);
  return result == ZEV_OK && m_nextVop ? ZEV_REPEAT : result;
}

void Parser::Flush() { m_anchors.Reset(); }

ZEVSize Parser::GetSize() const {
  if (!m_vol) return {};
  return {static_cast<int32_t>(m_vol->video_object_layer_width),
          static_cast<int32_t>(m_vol->video_object_layer_height)};
}

void Parser::ReadExtraData() {
  const std::vector<uint8_t> extradata = std::exchange(m_extradata, {});
  std::optional<MpegUnit> unit = MpegUnit::Find(extradata);
  while (unit && unit->Code() != kVopStartCode && ReadHeader(*unit)) unit = unit->Next();
}

// Reads up to the next VOP that gets a record, and takes all that off the front of `rest`.
std::optional<Parser::Vop> Parser::TakeVop(ByteSpan& rest) {
  for (std::optional<MpegUnit> unit = MpegUnit::Find(std::exchange(rest, {})); unit; unit = unit->Next()) {
    if (unit->Code() != kVopStartCode) {
      if (!ReadHeader(*unit)) break;
      continue;
    }
    const ByteSpan payload = unit->Payload();
    const std::optional<ZEVMPEG4Vop> header = ReadVop(payload);
    if (!header) continue;

    // Only a VOP right behind this one is split off. Anything else goes to the driver with it.
    const ByteSpan tail = unit->Tail();
    const std::optional<MpegUnit> next = MpegUnit::Find(tail.subspan(MpegUnit::kStartCodeSize + payload.size()));
    if (next && next->Code() == kVopStartCode) rest = next->Tail();
    return Vop{*header, tail.first(tail.size() - rest.size())};
  }
  return std::nullopt;
}

// Nothing for a VOP that gets no record. Neither a VOP that is not coded nor a sprite, which the hardware never gets,
// is an anchor.
std::optional<ZEVMPEG4Vop> Parser::ReadVop(ByteSpan payload) {
  using Picture = AnchorCount::Picture;
  if (!m_vol) return std::nullopt;
  const std::optional<ZEVMPEG4Vop> vop = ParseVideoObjectPlane(payload, *m_vol);
  if (!vop) return std::nullopt;
  m_clock.Advance(*m_vol, *vop);
  if (!vop->vop_coded || vop->vop_coding_type == ZEV_MPEG4_VOP_S) return std::nullopt;
  const Picture picture = vop->vop_coding_type == ZEV_MPEG4_VOP_I   ? Picture::Intra
                          : vop->vop_coding_type == ZEV_MPEG4_VOP_B ? Picture::Bidirectional
                                                                    : Picture::Predicted;
  return m_anchors.Admits(picture, kTraceScope) ? vop : std::nullopt;
}

// False for a VOL header that is refused: the VOPs behind it cannot be understood, and the layer before it stays.
bool Parser::ReadHeader(const MpegUnit& unit) {
  if (unit.Code() == kVisualObjectSequenceStartCode) ParseVisualObjectSequence(unit.Payload());
  if (unit.Code() == kGroupOfVopStartCode) ParseGroupOfVop(unit.Payload());
  if (unit.Code() < kFirstVolStartCode || unit.Code() > kLastVolStartCode) return true;
  const std::optional<ZEVMPEG4Vol> vol = ParseVideoObjectLayer(unit.Payload());
  if (vol) m_vol = vol;
  return vol.has_value();
}

// ISO/IEC 14496-2, 6.2.2
void Parser::ParseVisualObjectSequence(ByteSpan payload) {
  if (payload.empty()) return;
  constexpr uint32_t kSimpleProfileLevel0 = 0x08;  // Table G-1
  const uint32_t indication = payload[0] == kSimpleProfileLevel0 ? 0 : payload[0];
  m_profileAndLevel = {.profile = indication >> 4, .level = indication & 0xF};
}

// 6.2.4. A closed group's leading B-VOPs predict backward only (6.3.4).
void Parser::ParseGroupOfVop(ByteSpan payload) {
  BitParser reader(payload);
  const bool present = reader.PeekBits(23) != 0;
  const uint32_t time_code_hours = reader.GetBits(5);
  const uint32_t time_code_minutes = GetMarkedBits(reader, 6);
  const uint32_t time_code_seconds = reader.GetBits(6);
  const bool closed_gov = reader.GetFlag();
  if (!present || !reader.Ok()) return ZEV_TRACE(ZEV_TRACE_ERROR, L"Warn:GOP header invalid");
  m_clock.StartGroup((time_code_hours * 60 + time_code_minutes) * 60 + time_code_seconds);
  m_anchors.StartGroup(closed_gov);
}

ZEV_RESULT Parser::BuildParsedData(const Vop& vop, RecordOutput& output) {
  ZEV_CHECK(vop.bytes.size() <= ZEVParsedDataMPEG4::kBitstreamRoom, ZEV_INVALID_ARG);
  auto* pRecord = output.Create<ZEVParsedDataMPEG4>();
  if (pRecord == nullptr) return ZEV_OUT_OF_MEMORY;

  pRecord->pictureNumber = m_pictureCount++;
  pRecord->vol = *m_vol;
  pRecord->vop = vop.header;
  pRecord->profileAndLevel = m_profileAndLevel;
  pRecord->distances = m_clock.Distances();
  std::memcpy(pRecord->bitstream, vop.bytes.data(), vop.bytes.size());
  pRecord->bitstreamSize = static_cast<uint32_t>(vop.bytes.size());
  return ZEV_OK;
}

}  // namespace zev::mpeg4
