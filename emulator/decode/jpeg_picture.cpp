// stb_image does the entropy decoding and the transform. Its public functions go on to RGB, give up on a damaged
// picture and trust the counts in a Huffman table, so the markers are walked here and it is fed a segment at a time.
#include "emulator/decode/jpeg_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_THREAD_LOCALS
#define STBI_ASSERT(condition)  // some of them fail on damaged data
#include <stb/stb_image.h>

#include "emulator/decode/standard_huffman_tables.h"

namespace zev::emulator {
namespace {

using Bytes = std::span<const uint8_t>;

enum Marker : uint8_t {
  kSof0 = 0xC0,
  kSof1 = 0xC1,
  kDht = 0xC4,
  kRst0 = 0xD0,
  kSoi = 0xD8,
  kEoi = 0xD9,
  kSos = 0xDA,
  kDqt = 0xDB,
  kDri = 0xDD,
  kFill = 0xFF,
};

uint32_t ReadBigEndian16(Bytes bytes, size_t at) { return bytes[at] << 8 | bytes[at + 1]; }

// Moves past the next marker that starts a segment, and answers it; the end of the data counts as EOI.
uint8_t NextMarker(Bytes& data) {
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    const uint8_t code = data[i + 1];
    if (data[i] != kFill || code < kSof0 || code == kFill || (code >= kRst0 && code <= kSoi)) continue;
    data = data.subspan(i + 2);
    return code;
  }
  return kEoi;
}

bool HuffmanTablesFit(Bytes segment) {
  constexpr size_t kHeaderSize = 17;
  for (Bytes rest = segment.subspan(2); !rest.empty();) {
    if (rest.size() < kHeaderSize) return false;
    const size_t values = std::accumulate(rest.begin() + 1, rest.begin() + kHeaderSize, size_t{0});
    if (values > 256 || kHeaderSize + values > rest.size()) return false;
    rest = rest.subspan(kHeaderSize + values);
  }
  return true;
}

class JpegReader {
 public:
  JpegReader(uint32_t maxWidth, uint32_t maxHeight) : m_maxWidth(maxWidth), m_maxHeight(maxHeight) {
    m_pJpeg->s = &m_source;
    stbi__setup_jpeg(m_pJpeg.get());
    ReadTables(kDht, kStandardHuffmanTables);
  }
  ~JpegReader() { stbi__free_jpeg_components(m_pJpeg.get(), 4, 0); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  void Read(Bytes data) {
    for (uint8_t marker = NextMarker(data); marker != kEoi && data.size() >= 2; marker = NextMarker(data)) {
      const size_t length = ReadBigEndian16(data, 0);
      if (length < 2 || length > data.size() || !ReadSegment(marker, data.first(length), data)) return;
      data = data.subspan(length);
    }
  }

  [[nodiscard]] JpegPicture Picture() const {
    if (!m_hasFrame) return {};
    JpegPicture picture = {m_source.img_x, m_source.img_y, {}};
    for (const auto& component : std::span(m_pJpeg->img_comp, m_source.img_n)) {
      picture.components.push_back({{component.data, component.data + SampleCount(component)},
                                    static_cast<uint32_t>(component.w2),
                                    static_cast<uint32_t>(m_pJpeg->img_h_max / component.h),
                                    static_cast<uint32_t>(m_pJpeg->img_v_max / component.v)});
    }
    return picture;
  }

 private:
  static size_t SampleCount(const auto& component) { return static_cast<size_t>(component.w2) * component.h2; }

  void Feed(Bytes bytes) { stbi__start_mem(&m_source, bytes.data(), static_cast<int>(bytes.size())); }

  // `rest` begins with `segment` and runs to the end of the data.
  bool ReadSegment(uint8_t marker, Bytes segment, Bytes rest) {
    switch (marker) {
      case kDht: return HuffmanTablesFit(segment) && ReadTables(marker, segment);
      case kDqt:
      case kDri: return ReadTables(marker, segment);
      case kSof0:
      case kSof1: return ReadFrameHeader(segment);
      case kSos: return ReadScan(rest);
      default: return true;
    }
  }

  bool ReadTables(uint8_t marker, Bytes segment) {
    Feed(segment);
    return stbi__process_marker(m_pJpeg.get(), marker) != 0;
  }

  // B.2.2
  bool ReadFrameHeader(Bytes segment) {
    if (m_hasFrame || segment.size() < 7) return false;
    if (ReadBigEndian16(segment, 3) > m_maxHeight || ReadBigEndian16(segment, 5) > m_maxWidth) return false;
    Feed(segment);
    m_hasFrame = stbi__process_frame_header(m_pJpeg.get(), STBI__SCAN_load) != 0;
    if (!m_hasFrame) return false;
    for (const auto& component : std::span(m_pJpeg->img_comp, m_source.img_n)) {
      std::memset(component.data, kMidGrey, SampleCount(component));
    }
    return true;
  }

  bool ReadScan(Bytes scan) {
    Feed(scan);
    return m_hasFrame && stbi__process_scan_header(m_pJpeg.get()) != 0 &&
           stbi__parse_entropy_coded_data(m_pJpeg.get()) != 0;
  }

  uint32_t m_maxWidth;
  uint32_t m_maxHeight;
  bool m_hasFrame = false;
  stbi__context m_source = {};
  std::unique_ptr<stbi__jpeg> m_pJpeg = std::make_unique<stbi__jpeg>();
};

}  // namespace

JpegPicture DecodeJpeg(std::span<const uint8_t> data, uint32_t maxWidth, uint32_t maxHeight) {
  JpegReader reader(maxWidth, maxHeight);
  reader.Read(data);
  return reader.Picture();
}

}  // namespace zev::emulator
