// The WMV3 parser and builder. The input is a packet file.
#include "fuzz/packet_file_fuzzer.h"
#include "fuzz/vc1_family.h"
#include "parsers/vc1/wmv3_parser.h"

void zev::test::FuzzPacketFile(const PacketFile& file) {
  constexpr uint8_t kMainProfile[] = {0x40, 0x01, 0x00, 0x01};
  constexpr uint8_t kKeyFrame[] = {0x00, 0x0A, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  FuzzVc1Family<vc1::Wmv3Parser>(file, ZEV_CODEC_WMV3, {kMainProfile, kKeyFrame});
}
