// The WMV3 parser and builder. The input is a packet file.
#include "fuzz/vc1_family.h"
#include "parsers/vc1/wmv3_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
  constexpr uint8_t kMainProfile[] = {0x40, 0x01, 0x00, 0x01};
  constexpr uint8_t kKeyFrame[] = {0x00, 0x0A, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  zev::test::FuzzVc1Family<zev::vc1::Wmv3Parser>(zev::PacketFile::Parse({pData, size}), zev::ZEV_CODEC_WMV3,
                                                 {kMainProfile, kKeyFrame});
  return 0;
}
