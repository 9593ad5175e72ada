#include "parsers/mjpeg/mjpeg_frame.h"

#include <emmintrin.h>

#include <algorithm>
#include <string_view>

#include "base/check.h"

namespace zev {
namespace {

using namespace std::string_view_literals;

constexpr wchar_t kTraceScope[] = L"MJPEGFrame";

// T.81 Table B.1
constexpr uint8_t kPrefix = 0xFF;
constexpr uint8_t kSOF0 = 0xC0;
constexpr uint8_t kSOF2 = 0xC2;
constexpr uint8_t kDHT = 0xC4;
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kDQT = 0xDB;
constexpr uint8_t kDRI = 0xDD;
constexpr uint8_t kAPP0 = 0xE0;
constexpr uint8_t kAPP14 = 0xEE;
constexpr uint8_t kAPP15 = 0xEF;
constexpr uint8_t kCOM = 0xFE;

constexpr size_t kMarkerSize = 2;
constexpr size_t kSegmentHeaderSize = 4;  // the marker and the length

// Segments whose payload may look like markers; an APPn may hold a whole thumbnail image.
bool IsOpaqueSegment(uint8_t code) {
  return code == kSOF2 || code == kDHT || code == kDQT || code == kCOM || (code >= kAPP0 && code <= kAPP15);
}

// Non-zero in each of the 16 bytes at which a marker begins. Reads 17 bytes.
__m128i MarkersAt(const uint8_t* bytes) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
  return _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(static_cast<char>(kPrefix))), second);
}

}  // namespace

// Entropy-coded data has a stuffed 0xFF every few hundred bytes. Testing both bytes at once passes over those without
// a branch, which a search for 0xFF alone would mispredict each time.
size_t FindJpegMarker(ByteSpan data, size_t from) {
  constexpr size_t kBlock = 64;
  size_t offset = from;
  for (; offset + kBlock < data.size(); offset += kBlock) {
    const uint8_t* block = data.data() + offset;
    const __m128i markers = _mm_or_si128(_mm_or_si128(MarkersAt(block), MarkersAt(block + 16)),
                                         _mm_or_si128(MarkersAt(block + 32), MarkersAt(block + 48)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(markers, _mm_setzero_si128())) != 0xFFFF) break;
  }
  for (; offset + 1 < data.size(); ++offset) {
    if (data[offset] == kPrefix && data[offset + 1] != 0) return offset;
  }
  return data.size();
}

std::span<const ZEVParsedDataMJPEG> ZEVMJPEGFrame::Parse(ByteSpan data) {
  m_data = data;
  m_fieldCount = 0;
  m_inField = false;
  m_colour = {};
  m_holdsRgb = false;

  bool sound = data.size() <= INT32_MAX;
  for (size_t offset = 0; sound && (offset = FindJpegMarker(data, offset)) < data.size();) {
    const std::optional<size_t> next = ReadMarker(offset);
    sound = next.has_value();
    offset = next.value_or(0);
  }
  sound = sound && CheckFields();
  ++m_frameCounter;
  if (!sound) return {};

  if (m_fieldCount == 2) {
    m_fields[0].twoFields = m_fields[1].twoFields = 1;
    m_fields[0].frameType = ZEV_FRAME_FIELD_BOTTOM;
    m_fields[1].frameType = ZEV_FRAME_FIELD_TOP;
  }
  return {m_fields.data(), m_fieldCount};
}

std::optional<size_t> ZEVMJPEGFrame::ReadMarker(size_t offset) {
  const uint8_t code = m_data[offset + 1];
  switch (code) {
    case kSOI:
      if (StartField(offset)) return offset + kMarkerSize;
      ZEV_TRACE(ZEV_TRACE_WARNING, L"MJPEG parser warning: unexpected SOI record at offset %u in frame %u",
                static_cast<uint32_t>(offset), m_frameCounter);
      return std::nullopt;
    case kEOI:
      if (!EndField()) {
        ZEV_TRACE(ZEV_TRACE_WARNING,
                  L"MJPEG parser warning: unexpected EOI record at offset %u in frame %u, ignoring field",
                  static_cast<uint32_t>(offset), m_frameCounter);
      }
      return offset + kMarkerSize;
    case kSOF0: return ReadFrameHeader(offset);
    case kAPP0: return ReadJfifSegment(offset);
    case kAPP14: return ReadAdobeSegment(offset);
    case kDRI: return Skip(offset, kSegmentHeaderSize);
    default:
      // One byte only: the code may be a fill byte, and the start of the next marker.
      return IsOpaqueSegment(code) ? SkipSegment(offset) : offset + 1;
  }
}

// T.81 B.2.2
std::optional<size_t> ZEVMJPEGFrame::ReadFrameHeader(size_t offset) {
  constexpr size_t kHeightOffset = 5;
  constexpr size_t kWidthOffset = 7;
  constexpr size_t kComponentCountOffset = 9;
  if (m_fieldCount == m_fields.size()) {
    ZEV_TRACE(ZEV_TRACE_WARNING,
              L"MJPEG parser warning: unexpected SOF0 record at offset %u in frame %u, too many fields, "
              L"ignoring field %u",
              static_cast<uint32_t>(offset), m_frameCounter, m_fieldCount);
    return std::nullopt;
  }
  if (!Skip(offset, kWidthOffset + 2)) return std::nullopt;
  if (!m_inField) StartField(offset);
  m_fields[m_fieldCount].height = ReadBigEndian(m_data.subspan(offset + kHeightOffset, 2));
  m_fields[m_fieldCount].width = ReadBigEndian(m_data.subspan(offset + kWidthOffset, 2));
  const std::optional<size_t> next = SkipSegment(offset);
  if (next && *next - offset > kComponentCountOffset) {
    m_colour.componentCount = m_data[offset + kComponentCountOffset];
    ReadComponents(offset + kComponentCountOffset + 1, *next);
  }
  return next;
}

// Each component's identifier, then its horizontal and vertical sampling factors in one byte, then its table.
void ZEVMJPEGFrame::ReadComponents(size_t offset, size_t end) {
  constexpr size_t kComponentSize = 3;
  auto& components = m_colour.components;
  if (m_colour.componentCount != components.size() || end - offset < components.size() * kComponentSize) return;
  for (Colour::Component& component : components) {
    component = {.id = m_data[offset],
                 .horizontal = static_cast<uint8_t>(m_data[offset + 1] >> 4),
                 .vertical = static_cast<uint8_t>(m_data[offset + 1] & 0x0F)};
    offset += kComponentSize;
  }
}

// The segment that JFIF files begin with, whose components are YCbCr: "JFIF" and a zero, then a version, the unit and
// size of the pixel density and the size of a thumbnail.
std::optional<size_t> ZEVMJPEGFrame::ReadJfifSegment(size_t offset) {
  const std::optional<size_t> next = SkipSegment(offset);
  if (next && SegmentStartsWith(offset, *next, "JFIF\0"sv)) m_colour.jfif = true;
  return next;
}

// The segment that Adobe's writers add, which says how the components are coded: "Adobe", a version, two flag words
// and the transform, 0 for none (RGB with three components) and 1 for YCbCr.
std::optional<size_t> ZEVMJPEGFrame::ReadAdobeSegment(size_t offset) {
  constexpr size_t kTransformOffset = 15;
  const std::optional<size_t> next = SkipSegment(offset);
  if (next && *next - offset > kTransformOffset && SegmentStartsWith(offset, *next, "Adobe"sv)) {
    m_colour.transform = m_data[offset + kTransformOffset];
  }
  return next;
}

// Whether the payload of the segment, which ends at `end`, begins with `signature`.
bool ZEVMJPEGFrame::SegmentStartsWith(size_t offset, size_t end, std::string_view signature) const {
  return end - offset >= kSegmentHeaderSize + signature.size() &&
         std::ranges::equal(m_data.subspan(offset + kSegmentHeaderSize, signature.size()), signature);
}

std::optional<size_t> ZEVMJPEGFrame::SkipSegment(size_t offset) const {
  if (!Skip(offset, kSegmentHeaderSize)) return std::nullopt;
  return Skip(offset, kMarkerSize + ReadBigEndian(m_data.subspan(offset + kMarkerSize, 2)));
}

std::optional<size_t> ZEVMJPEGFrame::Skip(size_t offset, size_t size) const {
  if (size <= m_data.size() - offset) return offset + size;
  ZEV_TRACE(ZEV_TRACE_ERROR, L"MJPEG parser error: corrupted frame: ofs=%u", static_cast<uint32_t>(offset));
  return std::nullopt;
}

bool ZEVMJPEGFrame::StartField(size_t offset) {
  if (m_inField || m_fieldCount == m_fields.size()) return false;
  const auto start = static_cast<uint32_t>(offset);
  if (m_fieldCount == 1) m_fields[0].fieldSize = start - m_fields[0].fieldOffset;
  m_fields[m_fieldCount] = {
      .data = m_data.data(), .fieldOffset = start, .fieldSize = static_cast<uint32_t>(m_data.size() - offset)};
  m_inField = true;
  return true;
}

bool ZEVMJPEGFrame::EndField() {
  if (!m_inField) return false;
  ++m_fieldCount;
  m_inField = false;
  m_holdsRgb = m_holdsRgb || m_colour.ReadsAsRgb();
  m_colour = {};
  return true;
}

// Whether both common JPEG readers take the image's three components as R, G and B; where the two differ, it is
// decoded as YCbCr, as one of them does. libjpeg takes a JFIF segment to mean YCbCr whatever follows, then goes by the
// APP14 transform, then by the names 'R', 'G' and 'B'. FFmpeg reads RGB only with sampling factors of 1 and 2 and with
// G and B sampled alike: by the names whatever the segments say, where R is sampled as G and B or twice as densely in
// one direction; and by transform 0 only where R is sampled as they are.
bool ZEVMJPEGFrame::Colour::ReadsAsRgb() const {
  constexpr uint8_t kNoTransform = 0;
  if (componentCount != components.size()) return false;
  const auto& [red, green, blue] = components;
  const bool named = red.id == 'R' && green.id == 'G' && blue.id == 'B';
  const bool libjpegRgb = !jfif && (transform ? *transform == kNoTransform : named);

  const auto small = [](const Component& c) { return c.horizontal - 1U < 2 && c.vertical - 1U < 2; };
  const auto alike = [](const Component& a, const Component& b) {
    return a.horizontal == b.horizontal && a.vertical == b.vertical;
  };
  const bool redTwice = (red.horizontal == 2 * green.horizontal && red.vertical == green.vertical) ||
                        (red.vertical == 2 * green.vertical && red.horizontal == green.horizontal);
  const bool ffmpegRgb =
      std::ranges::all_of(components, small) && alike(green, blue) &&
      ((named && (alike(red, green) || redTwice)) || (transform == kNoTransform && alike(red, green)));
  return libjpegRgb && ffmpegRgb;
}

bool ZEVMJPEGFrame::CheckFields() const {
  if (m_fieldCount == 0) return false;
  const auto& [first, second] = m_fields;
  if (first.width == 0 || first.height == 0) {
    ZEV_TRACE(ZEV_TRACE_WARNING, L"MJPEG parser warning: no SOF0 record with a size in frame %u", m_frameCounter);
    return false;
  }
  // The decoders' JPEG profile gives YCbCr pictures only; RGB components would come out as wrong colours.
  if (m_holdsRgb) {
    ZEV_TRACE(ZEV_TRACE_WARNING,
              L"MJPEG parser warning: RGB components (no JFIF segment, and APP14 transform 0 or the names R, G and B) "
              L"in frame %u, not decoded",
              m_frameCounter);
    return false;
  }
  return m_fieldCount == 1 ||
         (second.width == first.width && second.height == first.height && m_data[second.fieldOffset + 1] == kSOI);
}

}  // namespace zev
