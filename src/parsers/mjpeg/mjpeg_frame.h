// Finds the one or two JPEG images (fields) of a Motion JPEG frame by their markers (ITU-T T.81, Annex B). Plain C++;
// one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parsers/bitstream/byte_span.h"
#include "zev/parsed_data_mjpeg.h"

namespace zev {

class ZEVMJPEGFrame {
 public:
  // A record for each field, pointing into `data`; none when the frame is damaged. Valid until the next call.
  std::span<const ZEVParsedDataMJPEG> Parse(ByteSpan data);

  // Whether that data broke off in the middle of an image.
  bool EndsInsideField() const { return m_inField; }

 private:
  // Each takes the offset of a marker's 0xFF. The readers answer where the scan goes on, or nothing to end it.
  std::optional<size_t> ReadMarker(size_t offset);
  std::optional<size_t> ReadFrameHeader(size_t offset);
  std::optional<size_t> ReadJfifSegment(size_t offset);
  std::optional<size_t> ReadAdobeSegment(size_t offset);
  bool SegmentStartsWith(size_t offset, size_t end, std::string_view signature) const;
  std::optional<size_t> SkipSegment(size_t offset) const;
  std::optional<size_t> Skip(size_t offset, size_t size) const;
  bool StartField(size_t offset);
  bool EndField();

  // The component specifications of a frame header, from `offset` to the segment's `end`.
  void ReadComponents(size_t offset, size_t end);
  bool CheckFields() const;

  ByteSpan m_data;
  std::array<ZEVParsedDataMJPEG, 2> m_fields = {};
  uint32_t m_fieldCount = 0;  // those that are complete
  bool m_inField = false;
  // How the components of the image being read are coded, from its SOF0, APP0 and APP14 segments.
  struct Colour {
    bool jfif = false;
    std::optional<uint8_t> transform;
    uint8_t componentCount = 0;
    struct Component {
      uint8_t id = 0;
      uint8_t horizontal = 0;  // sampling factors
      uint8_t vertical = 0;
    };
    std::array<Component, 3> components = {};  // when there are three

    bool ReadsAsRgb() const;
  } m_colour;
  bool m_holdsRgb = false;  // an image of the frame has RGB components
  uint32_t m_frameCounter = 0;
};

// The offset of the first 0xFF at or after `from` that is followed by a byte other than the stuffed 0x00, or the size
// of the data.
size_t FindJpegMarker(ByteSpan data, size_t from);

}  // namespace zev
