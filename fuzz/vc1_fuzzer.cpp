// The VC-1 parser and builder. The input is a packet file.
#include "fuzz/packet_file_fuzzer.h"
#include "fuzz/vc1_family.h"
#include "parsers/vc1/start_code_parser.h"

void zev::test::FuzzPacketFile(const PacketFile& file) {
  constexpr uint8_t kHeaders[] = {
      0, 0, 1, 0x0F, 0xC2, 0x00, 0x01, 0xF0, 0x0F, 0x08, 0x80,  // a sequence header for 64 x 32
      0, 0, 1, 0x0E, 0x40, 0x00, 0x80,                          // an entry point
  };
  constexpr uint8_t kKeyFrame[] = {0xC0, 0xA5};
  FuzzVc1Family<vc1::StartCodeParser>(file, ZEV_CODEC_VC1, {kHeaders, kKeyFrame});
}
