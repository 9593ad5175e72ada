/*
 * Builds small JPEG images byte by byte and checks how ZEVMJPEGFrame::Parse splits a buffer into
 * one or two fields, and what message it traces. The builders are joined with operator+, and their
 * fixed lengths let a case state its offsets and sizes as plain numbers. In the first test a table
 * of such buffers goes through Parse, Describe turns the resulting fields into text to compare,
 * and TraceCapture collects the messages. The second test calls FindJpegMarker by itself on long
 * runs of stuffed bytes.
 */
#include "parsers/mjpeg/mjpeg_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

// head is taken by value, so a constant on the left stays unchanged, and in a chain such as kSoi +
// Sof0(48) + kScan each intermediate result becomes the next head and is extended.
Bytes operator+(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};
// The scan header's length of 2 covers just the length itself; six bytes of coded data follow. In
// them FF 00 is a stuffed 0xFF and FF D0 a restart marker, and neither may end the scan.
const Bytes kScan = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0xFF, 0xD0, 0x34};

// 10 bytes, for an image that is 640 wide; SOF0 is the baseline frame header.
Bytes FrameHeader(uint8_t code, uint8_t height) { return {0xFF, code, 0x00, 0x08, 8, 0x00, height, 0x02, 0x80, 0}; }
// FrameHeader's length of 8 counts itself, the precision, both sizes and a component count of 0,
// so there are no names or sampling factors to take for RGB. The width is 0x0280 = 640.
Bytes Sof0(uint8_t height) { return FrameHeader(0xC0, height); }

// 24 bytes.
Bytes Image(uint8_t height) { return kSoi + Sof0(height) + kScan + kEoi; }

// 16 bytes: the segment that says how the components are coded, 0 for RGB and 1 for YCbCr.
Bytes Adobe(uint8_t transform) {
  // The length 0x0E = 14 counts itself but not the two marker bytes, hence 16 in all. The
  // transform is the last byte.
  return {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
}
// 18 bytes: the segment of a JFIF file, whose components are YCbCr.
const Bytes kJfif = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};

// Three components with those names and sampling factors (the horizontal one in the high half of each byte), after
// the segments that say how they are coded: 33 bytes and the segments.
const Bytes k444 = {0x11, 0x11, 0x11};
const Bytes k422 = {0x21, 0x11, 0x11};
// One sample across and two down, the reverse of k422.
const Bytes k440 = {0x12, 0x11, 0x11};
const Bytes k420 = {0x22, 0x11, 0x11};
constexpr std::string_view kNumbered = "\x01\x02\x03";
// names and sampling must hold three entries, since the loop indexes both up to 2.
Bytes ColourImage(uint8_t height, const Bytes& segments, std::string_view names = "RGB", const Bytes& sampling = k444) {
  // The length 0x11 = 17 is the 8 of a header without components plus three bytes for each of
  // three components: name, sampling and table.
  Bytes header = {0xFF, 0xC0, 0x00, 0x11, 8, 0x00, height, 0x02, 0x80, 3};
  for (size_t i = 0; i < 3; ++i) header = header + Bytes{static_cast<uint8_t>(names[i]), sampling[i], 0};
  return kSoi + segments + header + kScan + kEoi;
}
// 43 bytes: one component, after an APP14 segment that says transform 0.
Bytes GreyImageWithAdobe(uint8_t height) {
  // One component makes the length 0x0B = 8 + 3. A lone component cannot be RGB, so transform 0
  // must not get this image refused.
  return kSoi + Adobe(0) + Bytes{0xFF, 0xC0, 0x00, 0x0B, 8, 0x00, height, 0x02, 0x80, 1, 1, 0x11, 0} + kScan + kEoi;
}

// 6 bytes, whose payload is no marker.
Bytes Segment(uint8_t code) { return {0xFF, code, 0x00, 0x04, 0xFF, 0xD8}; }

// Each field as "offset+size widthxheight", and for one of two its parity.
std::string Describe(std::span<const ZEVParsedDataMJPEG> fields) {
  std::string text;
  for (const ZEVParsedDataMJPEG& field : fields) {
    text += (text.empty() ? "" : ", ") + std::to_string(field.fieldOffset) + "+" + std::to_string(field.fieldSize) +
            " " + std::to_string(field.width) + "x" + std::to_string(field.height);
    // A field that stands alone gets no parity, even if its frameType is set.
    if (field.twoFields != 0) text += field.frameType == 0x0A000000 ? " bottom" : " top";
  }
  return text;
}

TEST(MjpegFrame, FindsTheFieldsOrSaysWhatIsWrong) {
  // The number is 1 because a case's data is the second buffer that its parser sees; the neighbour
  // before it is frame 0.
  constexpr char kRgb[] =
      "MJPEG parser warning: RGB components (no JFIF segment, and APP14 transform 0 or the names R, G and B) in frame "
      "1, not decoded";
  struct Case {
    const char* name;
    Bytes data;
    // Empty when Parse must give no fields, with or without a message.
    const char* fields;
    const char* trace = nullptr;
  };
  // A field runs from its SOI, or its SOF0 if it has none, to the next field or the end of the
  // data, trailing bytes included: 24 bytes, 4 of padding, 24 and 3 more give 0+28 and 28+27. As
  // an image has 24 bytes, trouble behind one is reported at offset 24 and behind two at 48.
  // Segment carries FF D8 in its payload, so a parser that did not skip segments by their length
  // would see a second SOI.
  const Case cases[] = {
      {"one image", Image(48), "0+24 640x48"},
      {"bytes around it, the last one 0xFF", Bytes{1, 2, 0xFF} + Image(48) + Bytes{0, 0xFF}, "3+26 640x48"},
      {"two images with padding", Image(24) + Bytes(4) + Image(24) + Bytes(3), "0+28 640x24 bottom, 28+27 640x24 top"},
      {"markers within segments",
       kSoi + Segment(0xE0) + Segment(0xEF) + Segment(0xFE) + Segment(0xDB) + Segment(0xC4) + Segment(0xC2) + Sof0(48) +
           kEoi,
       "0+50 640x48"},
      {"no SOI", Bytes(2) + Sof0(48) + kScan + kEoi, "2+22 640x48"},
      {"a segment that ends with the data", Image(48) + Segment(0xFE), "0+30 640x48"},
      {"a stray EOI", kEoi + Image(48), "2+24 640x48",
       "MJPEG parser warning: unexpected EOI record at offset 0 in frame 1, ignoring field"},
      {"nothing", {}, ""},
      {"no EOI", kSoi + Sof0(48) + kScan, ""},
      {"fields of two sizes", Image(24) + Image(25), ""},
      {"a second field without SOI", Image(24) + Sof0(24) + kEoi, ""},
      {"a second field without SOF0", Image(24) + kSoi + kEoi, ""},
      {"no SOF0", kSoi + kScan + kEoi, "", "MJPEG parser warning: no SOF0 record with a size in frame 1"},
      {"an extended frame", kSoi + FrameHeader(0xC1, 48) + kScan + kEoi, "",
       "MJPEG parser warning: no SOF0 record with a size in frame 1"},
      {"a progressive frame", kSoi + FrameHeader(0xC2, 48) + kScan + kEoi, "",
       "MJPEG parser warning: no SOF0 record with a size in frame 1"},
      {"a lossless frame", kSoi + FrameHeader(0xC3, 48) + kScan + kEoi, "",
       "MJPEG parser warning: no SOF0 record with a size in frame 1"},
      {"an arithmetic-coded frame", kSoi + FrameHeader(0xC9, 48) + kScan + kEoi, "",
       "MJPEG parser warning: no SOF0 record with a size in frame 1"},
      {"a height of 0", Image(0), "", "MJPEG parser warning: no SOF0 record with a size in frame 1"},
      // Refused only where both common readers take the components as RGB; see ReadsAsRgb.
      {"RGB by APP14", ColourImage(48, Adobe(0)), "", kRgb},
      {"transform 0 over components 1, 2 and 3", ColourImage(48, Adobe(0), kNumbered), "", kRgb},
      {"transform 0 over components sampled 2x2", ColourImage(48, Adobe(0), kNumbered, {0x22, 0x22, 0x22}), "", kRgb},
      {"R, G and B without APP14", ColourImage(48, {}), "", kRgb},
      {"R, G and B at 4:2:2 without APP14", ColourImage(48, {}, "RGB", k422), "", kRgb},
      {"R, G and B at 4:4:0 with transform 0", ColourImage(48, Adobe(0), "RGB", k440), "", kRgb},
      {"an RGB second field", Image(24) + ColourImage(24, Adobe(0)), "", kRgb},
      {"an RGB first field and a YCbCr second", ColourImage(24, Adobe(0)) + ColourImage(24, Adobe(1), kNumbered), "",
       kRgb},
      {"transform 0 with JFIF", ColourImage(48, kJfif + Adobe(0), kNumbered), "0+67 640x48"},
      {"transform 0 at 4:2:2 with JFIF", ColourImage(48, kJfif + Adobe(0), kNumbered, k422), "0+67 640x48"},
      {"transform 0 at 4:2:0", ColourImage(48, Adobe(0), kNumbered, k420), "0+49 640x48"},
      {"transform 0 over components sampled 3x3", ColourImage(48, Adobe(0), kNumbered, {0x33, 0x33, 0x33}),
       "0+49 640x48"},
      {"R, G and B with JFIF", ColourImage(48, kJfif), "0+51 640x48"},
      {"R, G and B with transform 1", ColourImage(48, Adobe(1)), "0+49 640x48"},
      {"R, G and B at 4:2:0 without APP14", ColourImage(48, {}, "RGB", k420), "0+33 640x48"},
      {"R, G and B, B sampled apart", ColourImage(48, {}, "RGB", {0x21, 0x21, 0x11}), "0+33 640x48"},
      {"one component with transform 0", GreyImageWithAdobe(48), "0+43 640x48"},
      {"an SOI within a field", kSoi + Image(48), "",
       "MJPEG parser warning: unexpected SOI record at offset 2 in frame 1"},
      {"a third SOI", Image(24) + Image(24) + kSoi, "",
       "MJPEG parser warning: unexpected SOI record at offset 48 in frame 1"},
      {"a third SOF0", Image(24) + Image(24) + Sof0(24), "",
       "MJPEG parser warning: unexpected SOF0 record at offset 48 in frame 1, too many fields, ignoring field 2"},
      {"a segment one byte too long", Image(48) + Bytes{0xFF, 0xDB, 0x00, 0x04, 0}, "",
       "MJPEG parser error: corrupted frame: ofs=24"},
      {"half a length", Image(48) + Bytes{0xFF, 0xDD, 0x00}, "", "MJPEG parser error: corrupted frame: ofs=24"},
      {"an SOF0 that ends before its width", kSoi + Bytes{0xFF, 0xC0, 0x00, 0x02, 8, 0, 48, 2}, "",
       "MJPEG parser error: corrupted frame: ofs=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frames around it show that nothing is carried from one to the next.
    const Bytes neighbour = Image(24) + Image(24);
    // A new parser for each case starts the frame count again.
    ZEVMJPEGFrame frame;
    const TraceCapture trace;
    ASSERT_EQ(frame.Parse(neighbour).size(), 2U);
    EXPECT_EQ(Describe(frame.Parse(c.data)), c.fields);
    EXPECT_EQ(Describe(frame.Parse(neighbour)), "0+24 640x24 bottom, 24+24 640x24 top");
    // The comparison is exact, so it also shows that both neighbours are silent. Some inputs, such
    // as one without EOI or with fields of unequal height, must be refused without a message.
    EXPECT_EQ(trace.Messages(), c.trace != nullptr ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
  }
}

TEST(MjpegFrame, AMarkerIsFoundAtEveryPlaceAmongStuffedBytes) {
  // These sizes lie on both sides of 128, a multiple of 16, 32 and 64, so a search that works in
  // blocks of such a size would meet full blocks as well as leftover bytes.
  for (size_t size = 126; size <= 132; ++size) {
    for (size_t place = 0; place + 1 < size; ++place) {
      Bytes data(size, 0x00);
      // 0xFF goes on the places with the parity of place, so each is followed by 0x00 or by the
      // end of the data. With size 126 and place 3 they are 1, 3 and so on to 125, the last byte.
      for (size_t i = place % 2; i < size; i += 2) data[i] = 0xFF;
      // The size is the answer for no marker; a 0xFF at the very end does not count as one.
      EXPECT_EQ(FindJpegMarker(data, 0), size);
      // Turns the pair at place into FF D9. In the example the search from 0 now gives 3, and the
      // one from 4, on the marker's second byte, gives 126 again.
      data[place + 1] = 0xD9;
      ASSERT_EQ(FindJpegMarker(data, 0), place) << "in " << size << " bytes";
      ASSERT_EQ(FindJpegMarker(data, place + 1), size);
    }
  }
}

}  // namespace
}  // namespace zev::test
