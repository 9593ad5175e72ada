// The VC-1 parser and builder. The input is a packet file.
#include "fuzz/vc1_family.h"
#include "parsers/vc1/start_code_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
  constexpr uint8_t kHeaders[] = {
      0, 0, 1, 0x0F, 0xC2, 0x00, 0x01, 0xF0, 0x0F, 0x08, 0x80,  // a sequence header for 64 x 32
      0, 0, 1, 0x0E, 0x40, 0x00, 0x80,                          // an entry point
  };
  constexpr uint8_t kKeyFrame[] = {0xC0, 0xA5};
  zev::test::FuzzVc1Family<zev::vc1::StartCodeParser>(zev::PacketFile::Parse({pData, size}), zev::ZEV_CODEC_VC1,
                                                      {kHeaders, kKeyFrame});
  return 0;
}
