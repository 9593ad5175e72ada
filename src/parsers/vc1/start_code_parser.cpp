#include "parsers/vc1/start_code_parser.h"

#include <utility>

#include "base/check.h"
#include "parsers/bitstream/start_codes.h"
#include "parsers/vc1/picture_header.h"
#include "parsers/vc1/sequence_header.h"

namespace zev::vc1 {
namespace {

// The start code suffixes of SMPTE 421M E.5 that matter here. User data and the reserved ones are passed over.
constexpr uint8_t kEndOfSequence = 0x0A;
constexpr uint8_t kSlice = 0x0B;
constexpr uint8_t kField = 0x0C;
constexpr uint8_t kFrame = 0x0D;
constexpr uint8_t kEntryPoint = 0x0E;
constexpr uint8_t kSequenceHeader = 0x0F;

template <uint8_t suffix>
constexpr uint8_t kStartCode[] = {0, 0, 1, suffix};

constexpr size_t kMaxHeaderSize = 160;  // a sequence header with every extension and 31 leaky buckets has 144 bytes
constexpr uint32_t kMaxDimension = 8192;

uint32_t ReadLittleEndian(BitParser& reader, uint32_t bytes) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= uint32_t{reader.ReadByte()} << 8 * i;
  return value;
}

uint16_t ReadDimension(BitParser& reader) {
  const uint32_t pixels = ReadLittleEndian(reader, 4);
  if (pixels == 0 || pixels > kMaxDimension) reader.Fail();
  return pixels;
}

// What follows a simple or main header's FINTERPFLAG in SMPTE 421M Annex L. Answers the room that a frame needs.
size_t ReadSequenceLayer(BitParser& reader, ZEVVC1SimpleMainSequence& header) {
  constexpr uint32_t kStructBBits = 4 * 32;  // with its length
  constexpr uint32_t kFrameLayerHeaderSize = 8;
  header.RESERVED6 = reader.GetFlag();
  header.height = ReadDimension(reader);
  header.width = ReadDimension(reader);
  reader.SkipBits(kStructBBits);
  return ReadLittleEndian(reader, 3) + kFrameLayerHeaderSize;
}

}  // namespace

void StartCodeParser::ReadExtraData(ByteSpan data) {
  if (!data.empty()) m_pendingExtraData = std::vector(data.begin(), data.end());
}

ZEV_RESULT StartCodeParser::ParseInput(ByteSpan input) {
  m_records.Clear();
  m_state = State::NoPicture;
  ReadPendingExtraData();
  const bool fits = ParseUnits(input);
  if (!fits) m_records.Clear();
  ZEV_CHECK(fits, ZEV_FAIL, L"The input has a picture larger than a record, or too many pictures");
  return ZEV_OK;
}

void StartCodeParser::ReadPendingExtraData() {
  ByteSpan rest = m_pendingExtraData;
  while (const std::optional<ByteSpan> unit = TakeStartCodedUnit(rest)) {
    if (!unit->empty()) ParseHeader(unit->front(), unit->subspan(1));
  }
  // An entry point of the extradata is that of the stream's first picture, wherever the stream now begins: the B
  // pictures behind the first I picture may predict from a picture before it.
  if (!m_pendingExtraData.empty()) m_anchors.StartGroup(/*closed=*/false);
  m_pendingExtraData.clear();
}

// This and the steps below answer false when the queue refuses a picture.
bool StartCodeParser::ParseUnits(ByteSpan input) {
  const ByteSpan lead = input.first(FindStartCode(input));
  ByteSpan rest = input.subspan(lead.size());
  // Zero bytes before a start code are stuffing, not a frame.
  const bool startCoded = rest.size() > kStartCodePrefixSize && TrimTrailingZeros(lead).empty();
  if (!startCoded && !BeginFrame(lead)) return false;

  while (const std::optional<ByteSpan> unit = TakeStartCodedUnit(rest)) {
    if (!unit->empty() && !ParseUnit(unit->front(), unit->subspan(1))) return false;
  }
  return EndPicture();
}

bool StartCodeParser::ParseUnit(uint8_t suffix, ByteSpan payload) {
  switch (suffix) {
    case kFrame: return BeginFrame(payload);
    case kField: return BeginField(payload);
    case kSlice: AddSlice(payload); return true;
    case kSequenceHeader:
    case kEntryPoint:
    case kEndOfSequence:
      if (!EndPicture()) return false;
      ParseHeader(suffix, payload);
      if (suffix == kEndOfSequence) m_state = State::EndOfSequence;
      return true;
    default: return true;
  }
}

void StartCodeParser::ParseHeader(uint8_t suffix, ByteSpan payload) {
  std::vector<uint8_t> scratch;
  const ByteSpan header = RemoveEmulationPrevention(payload, scratch, kMaxHeaderSize);
  if (suffix == kSequenceHeader) ParseSequenceHeader(header);
  if (suffix == kEntryPoint) ParseEntryPoint(header);
}

void StartCodeParser::ParseSequenceHeader(ByteSpan header) {
  BitParser reader(header);
  ZEVVC1Sequence sequence = m_sequence;
  ReadSequenceHeader(reader, sequence);
  const bool advanced = sequence.PROFILE == ZEV_VC1_PROFILE_ADVANCED;
  const size_t capacity =
      advanced ? ZEVParsedDataVC1::kMaxBitstreamSize : ReadSequenceLayer(reader, sequence.simpleMain);
  if (!reader.Ok()) {
    ZEV_TRACE(ZEV_TRACE_WARNING, L"Ignoring a damaged sequence header");
    return;
  }
  m_sequence = sequence;
  m_capacity = capacity;
  m_size =
      advanced ? AtLeast(m_size, sequence.advanced) : ZEVSize{sequence.simpleMain.width, sequence.simpleMain.height};
  m_state = State::NoPicture;
}

// The sequence header may be that of any earlier input. So it is when a player goes back from the end of a stream.
void StartCodeParser::ParseEntryPoint(ByteSpan header) {
  if (m_sequence.PROFILE != ZEV_VC1_PROFILE_ADVANCED || m_state == State::EndOfSequence) return;
  BitParser reader(header);
  ZEVVC1Sequence sequence = m_sequence;
  ReadEntryPoint(reader, sequence);
  if (!reader.Ok()) {
    ZEV_TRACE(ZEV_TRACE_WARNING, L"Ignoring an entry point that is cut short");
    return;
  }
  m_sequence = sequence;
  m_size = AtLeast(m_size, sequence.advanced);
  m_anchors.StartGroup(sequence.entryPoint.CLOSED_ENTRY != 0);
}

// The other profiles' picture headers are not read here.
bool StartCodeParser::BeginFrame(ByteSpan payload) {
  if (!EndPicture()) return false;
  m_picture.fieldIndex = 0;
  m_picture.FCM = ZEV_VC1_PROGRESSIVE;
  m_leavingOut = false;
  if (m_sequence.PROFILE == ZEV_VC1_PROFILE_ADVANCED) {
    ReadAdvancedPicture(payload, m_sequence.advanced, m_picture);
    m_leavingOut = !m_anchors.Admits(AnchorKindOf(m_picture), kTraceScope);
  }
  m_pieces = {kStartCode<kFrame>, payload};
  m_state = State::Frame;
  return true;
}

// The frame's header speaks for both fields, so a field without its frame is dropped. One that directly follows another
// takes its place.
bool StartCodeParser::BeginField(ByteSpan payload) {
  if (!InPicture()) return true;
  if (m_state != State::Field) {
    if (!EndPicture()) return false;
    m_picture.fieldIndex ^= 1;
  }
  m_pieces = {kStartCode<kField>, payload};
  m_state = State::Field;
  return true;
}

void StartCodeParser::AddSlice(ByteSpan payload) {
  if (!InPicture()) return;
  m_pieces.insert(m_pieces.end(), {kStartCode<kSlice>, payload});
  m_state = State::Slice;
}

bool StartCodeParser::EndPicture() {
  if (!InPicture()) return true;
  m_state = State::NoPicture;
  std::vector<ByteSpan> pieces = std::exchange(m_pieces, {});
  if (!m_leavingOut) return m_records.Push(m_sequence, m_picture, std::move(pieces), m_capacity);
  m_records.LeaveOut();
  return true;
}

}  // namespace zev::vc1
