// From MPEG-2 or MPEG-1 packets through the parser and the DXVA builder. The input is a packet file; with an even frame
// rate the parser starts out as one for MPEG-1.
#include <algorithm>

#include "fuzz/packet_file_fuzzer.h"
#include "fuzz/require.h"
#include "parsers/mpeg2/parser.h"
#include "tests/support/builder_rig.h"
#include "tests/support/heap_record_output.h"

namespace zev::test {
namespace {

constexpr uint8_t kKeyFrame[] = {
    0, 0, 1, 0xB3, 0x04, 0x00, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18,  // a sequence header for 64 x 32
    0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00,              // its extension
    0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8,                          // an I picture
    0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0x41, 0x80,                    // a progressive frame
    0, 0, 1, 0x01, 0xA5,                                            // a slice
};

}  // namespace

void FuzzPacketFile(const PacketFile& file) {
  mpeg2::Parser parser(/*isMPEG2=*/file.rateNumerator % 2 != 0);
  BuilderRig builder({.codecId = ZEV_CODEC_MPEG2});
  static HeapRecordOutput output;  // making a record's memory anew would take most of the time

  size_t frames = 0;
  for (const std::vector<uint8_t>& packet : file.packets) {
    output.Reset();
    Require(parser.ParsePicture(packet, output) == ZEV_OK);
    const auto* pRecord = output.Get<ZEVParsedDataMPEG2>();
    if (pRecord == nullptr) continue;
    const bool described = pRecord->width != 0 && pRecord->height != 0 && pRecord->picture_structure != 0;
    Require(builder.Submit(output.Data()) == (described ? ZEV_OK : ZEV_INVALID_ARG));
    if (!described) continue;
    const std::vector<uint8_t>& bitstream = builder.Buffers().back().bytes;
    Require(bitstream.size() <= packet.size() && std::equal(bitstream.rbegin(), bitstream.rend(), packet.rbegin()));
    frames += !builder.Target().picture.secondField;
  }

  // Whatever came before, a clean key frame gets through, and no frame is lost.
  output.Reset();
  Require(parser.ParsePicture(kKeyFrame, output) == ZEV_OK && builder.Submit(output.Data()) == ZEV_OK);
  Require(parser.GetSize() == ZEVSize{64, 32} && builder.Target().picture.type == dxva::PictureType::Intra);
  Require(builder.Drain().size() == frames + 1);
}

}  // namespace zev::test
