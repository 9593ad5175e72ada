/*
 * Turns the bits of sequence and entry-point headers into the fields of a ZEVVC1Sequence. The
 * reader moves on with each call, so the order of the statements is the order of the stream, and a
 * field read too many or too few would shift all that follow. ReadSequenceHeader picks the layout
 * by profile. ReadEntryPoint depends on what it left behind: the number of leaky buckets and the
 * maximum size. Nothing here checks for the end of the data; that is left to the caller's look at
 * the reader.
 */
#include "parsers/vc1/sequence_header.h"

#include <algorithm>

namespace zev::vc1 {
namespace {

constexpr uint8_t kExplicitAspectRatio = 15;

// Sizes are even and coded as half the size less one: 959 gives 1920. The largest code, 4095,
// gives 8192, which fits the result.
uint16_t ReadCodedSize(BitParser& reader) { return 2 * reader.GetBits(12) + 2; }

// SMPTE 421M J.2
void ReadSimpleMain(BitParser& reader, ZEVVC1SimpleMainSequence& header) {
  header.thirdProfileBit = reader.GetFlag();
  header.RES_SM = reader.GetFlag();
  header.FRMRTQ_POSTPROC = reader.GetBits(3);
  header.BITRTQ_POSTPROC = reader.GetBits(5);
  header.LOOPFILTER = reader.GetFlag();
  header.RESERVED3 = reader.GetFlag();
  header.MULTIRES = reader.GetFlag();
  header.RESERVED4 = reader.GetFlag();
  header.FASTUVMC = reader.GetFlag();
  header.EXTENDED_MV = reader.GetFlag();
  header.DQUANT = reader.GetBits(2);
  header.VSTRANSFORM = reader.GetFlag();
  header.RESERVED5 = reader.GetFlag();
  header.OVERLAP = reader.GetFlag();
  header.SYNCMARKER = reader.GetFlag();
  header.RANGE_RED = reader.GetFlag();
  header.MAXBFRAMES = reader.GetBits(3);
  header.QUANTIZER = reader.GetBits(2);
  header.FINTERPFLAG = reader.GetFlag();
}

void ReadAspectRatio(BitParser& reader, ZEVVC1AdvancedSequence& header) {
  header.ASPECT_RATIO = reader.GetBits(4);
  // With other codes the two explicit sizes keep their old values, so they count only beside code
  // 15.
  if (header.ASPECT_RATIO != kExplicitAspectRatio) return;
  header.ASPECT_HORIZ_SIZE = reader.GetBits(8);
  header.ASPECT_VERT_SIZE = reader.GetBits(8);
}

void ReadFrameRate(BitParser& reader, ZEVVC1AdvancedSequence& header) {
  header.FRAMERATEIND = reader.GetFlag();
  if (header.FRAMERATEIND) {
    // Adding 8 before the division keeps the result from being 0: codes 0 to 7 give 1, and 65535
    // gives 8192.
    header.frameRate = (reader.GetBits(16) + 8) / 8;
  } else {
    // Here frameRate holds two raw codes, not a rate: the first in the low byte, the second from
    // bit 8 up, so 2 and 1 give 0x102. FRAMERATEIND tells the two forms apart. The reads are
    // separate statements because the operands of one | could be evaluated in either order.
    header.frameRate = reader.GetBits(8);
    header.frameRate |= reader.GetBits(4) << 8;
  }
}

void ReadDisplayExtension(BitParser& reader, ZEVVC1AdvancedSequence& header) {
  header.DISP_HORIZ_SIZE = reader.GetBits(14);
  header.DISP_VERT_SIZE = reader.GetBits(14);
  header.ASPECT_RATIO_FLAG = reader.GetFlag();
  if (header.ASPECT_RATIO_FLAG) ReadAspectRatio(reader, header);
  header.FRAMERATE_FLAG = reader.GetFlag();
  if (header.FRAMERATE_FLAG) ReadFrameRate(reader, header);
  header.COLOR_FORMAT_FLAG = reader.GetFlag();
  // As with the aspect ratio, the three colour codes stay as they were when the flag is clear.
  if (!header.COLOR_FORMAT_FLAG) return;
  header.COLOR_PRIM = reader.GetBits(8);
  header.TRANSFER_CHAR = reader.GetBits(8);
  header.MATRIX_COEF = reader.GetBits(8);
}

void ReadHrdParameters(BitParser& reader, ZEVVC1AdvancedSequence& header) {
  header.HRD_NUM_LEAKY_BUCKETS = reader.GetBits(5);
  header.BIT_RATE_EXPONENT = reader.GetBits(4);
  header.BUFFER_SIZE_EXPONENT = reader.GetBits(4);
  // Five bits limit the count to 31. A bucket takes 32 bits, so the loop reads at most 124 bytes,
  // and none when the count is 0.
  for (size_t i = 0; i < header.HRD_NUM_LEAKY_BUCKETS; ++i) {
    header.HRD_RATE[i] = reader.GetBits(16);
    header.HRD_BUFFER[i] = reader.GetBits(16);
  }
}

// SMPTE 421M 6.1
void ReadAdvanced(BitParser& reader, ZEVVC1AdvancedSequence& header) {
  header.LEVEL = reader.GetBits(3);
  header.COLORDIFF_FORMAT = reader.GetBits(2);
  header.FRMRTQ_POSTPROC = reader.GetBits(3);
  header.BITRTQ_POSTPROC = reader.GetBits(5);
  header.POSTPROCFLAG = reader.GetFlag();
  header.MAX_CODED_WIDTH = ReadCodedSize(reader);
  header.MAX_CODED_HEIGHT = ReadCodedSize(reader);
  header.PULLDOWN = reader.GetFlag();
  header.INTERLACE = reader.GetFlag();
  header.TFCNTRFLAG = reader.GetFlag();
  header.FINTERPFLAG = reader.GetFlag();
  header.RESERVED = reader.GetFlag();
  header.PSF = reader.GetFlag();
  header.DISPLAY_EXT = reader.GetFlag();
  if (header.DISPLAY_EXT) ReadDisplayExtension(reader, header);
  header.HRD_PARAM_FLAG = reader.GetFlag();
  if (header.HRD_PARAM_FLAG) ReadHrdParameters(reader, header);
}

}  // namespace

void ReadSequenceHeader(BitParser& reader, ZEVVC1Sequence& sequence) {
  // The standard's code for the advanced profile is 3; the reserved 2 is read as the same.
  sequence.PROFILE = std::min(static_cast<ZEV_VC1_PROFILE>(reader.GetBits(2)), ZEV_VC1_PROFILE_ADVANCED);
  // Only the chosen profile's part is written. The other part, and the entry point, keep what the
  // caller's copy held.
  if (sequence.PROFILE == ZEV_VC1_PROFILE_ADVANCED) {
    ReadAdvanced(reader, sequence.advanced);
  } else {
    ReadSimpleMain(reader, sequence.simpleMain);
  }
}

// SMPTE 421M 6.2
void ReadEntryPoint(BitParser& reader, ZEVVC1Sequence& sequence) {
  ZEVVC1AdvancedSequence& header = sequence.advanced;
  ZEVVC1EntryPoint& entry = sequence.entryPoint;
  entry.BROKEN_LINK = reader.GetFlag();
  entry.CLOSED_ENTRY = reader.GetFlag();
  entry.PANSCAN_FLAG = reader.GetFlag();
  entry.REFDIST_FLAG = reader.GetFlag();
  entry.LOOPFILTER = reader.GetFlag();
  entry.FASTUVMC = reader.GetFlag();
  entry.EXTENDED_MV = reader.GetFlag();
  entry.DQUANT = reader.GetBits(2);
  entry.VSTRANSFORM = reader.GetFlag();
  entry.OVERLAP = reader.GetFlag();
  entry.QUANTIZER = reader.GetBits(2);

  // Without the flag the count may be that of an earlier sequence.
  const size_t buckets = header.HRD_PARAM_FLAG ? header.HRD_NUM_LEAKY_BUCKETS : 0;
  for (size_t i = 0; i < buckets; ++i) entry.HRD_FULLNESS[i] = reader.GetBits(8);

  entry.CODED_SIZE_FLAG = reader.GetFlag();
  // An entry point without a size of its own takes the sequence's maximum, so CODED_WIDTH and
  // CODED_HEIGHT are set either way.
  entry.CODED_WIDTH = entry.CODED_SIZE_FLAG ? ReadCodedSize(reader) : header.MAX_CODED_WIDTH;
  entry.CODED_HEIGHT = entry.CODED_SIZE_FLAG ? ReadCodedSize(reader) : header.MAX_CODED_HEIGHT;
  // The maximum only grows: 1280 with an entry point of 1920 becomes 1920, while one of 640 leaves
  // it alone. AtLeast reads these fields, so the larger size reaches the parser's size through
  // them. This must follow the two lines above, which fall back on the maximum.
  header.MAX_CODED_WIDTH = std::max(header.MAX_CODED_WIDTH, entry.CODED_WIDTH);
  header.MAX_CODED_HEIGHT = std::max(header.MAX_CODED_HEIGHT, entry.CODED_HEIGHT);

  // The bit is in the stream only with EXTENDED_MV. Reading it regardless would take
  // RANGE_MAPY_FLAG for it.
  if (entry.EXTENDED_MV) entry.EXTENDED_DMV = reader.GetFlag();
  entry.RANGE_MAPY_FLAG = reader.GetFlag();
  // Set to 0 without the flag, so that no value of an earlier entry point lives on. RANGE_MAPUV is
  // handled alike.
  entry.RANGE_MAPY = entry.RANGE_MAPY_FLAG ? reader.GetBits(3) : 0;
  entry.RANGE_MAPUV_FLAG = reader.GetFlag();
  entry.RANGE_MAPUV = entry.RANGE_MAPUV_FLAG ? reader.GetBits(3) : 0;
}

// Each dimension is raised by itself: 1920x1080 against 1280x1088 gives 1920x1088. The template
// argument is spelled out because std::max needs both operands to have one type.
ZEVSize AtLeast(ZEVSize size, const ZEVVC1AdvancedSequence& sequence) {
  return {std::max<int32_t>(size.width, sequence.MAX_CODED_WIDTH),
          std::max<int32_t>(size.height, sequence.MAX_CODED_HEIGHT)};
}

}  // namespace zev::vc1
