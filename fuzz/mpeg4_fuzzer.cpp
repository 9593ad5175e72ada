// From MPEG-4 Part 2 extradata and packets through the parser and the DXVA builder. The input is a packet file; an odd
// frame rate picks the published decoder profile.
#include <algorithm>

#include "fuzz/packet_file_fuzzer.h"
#include "fuzz/require.h"
#include "parsers/mpeg4/parser.h"
#include "tests/support/builder_rig.h"
#include "tests/support/heap_record_output.h"

namespace zev::test {
namespace {

constexpr uint8_t kVopStartCode[] = {0, 0, 1, 0xB6};

constexpr uint8_t kKeyFrame[] = {
    0, 0, 1, 0x20, 0x00, 0xC4, 0x8D, 0x88, 0x00, 0xCD, 0x02, 0x04, 0x04, 0x14, 0x63,  // a VOL header for 64 x 32
    0, 0, 1, 0xB6, 0x10, 0x60, 0xA5,                                                  // an I-VOP
};

}  // namespace

void FuzzPacketFile(const PacketFile& file) {
  mpeg4::Parser parser;
  BuilderRig builder({.codecId = ZEV_CODEC_MPEG4, .publishedProfile = file.rateNumerator % 2 != 0});
  static HeapRecordOutput output;  // making a record's memory anew would take most of the time

  parser.SetExtraData(file.extradata);
  for (const std::vector<uint8_t>& packet : file.packets) {
    size_t bytesSent = 0;
    output.Reset();
    // From a copy that is gone before the further VOPs are fetched.
    ZEV_RESULT result = parser.ParseVops(std::vector(packet), output);
    while (!output.Data().empty()) {
      Require(result == ZEV_OK || result == ZEV_REPEAT);
      Require(builder.Submit(output.Data()) == ZEV_OK);
      const std::vector<uint8_t>& bitstream = builder.Buffers().back().bytes;
      Require(bitstream.size() > 4 && std::ranges::equal(ByteSpan(bitstream).first(4), kVopStartCode));
      bytesSent += bitstream.size();

      const bool promised = result == ZEV_REPEAT;
      output.Reset();
      result = parser.ParseNextVop(output);
      Require(promised == !output.Data().empty());
    }
    Require(result == ZEV_OK && bytesSent <= packet.size());
  }

  // Whatever came before, a clean key frame gets through.
  Require(parser.ParseVops(kKeyFrame, output) == ZEV_OK && builder.Submit(output.Data()) == ZEV_OK);
  Require(parser.GetSize() == ZEVSize{64, 32} && builder.Target().picture.type == dxva::PictureType::Intra);
  builder.Drain();
}

}  // namespace zev::test
