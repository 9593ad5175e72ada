/*
 * Serves as libFuzzer's entry point in each program that defines FuzzPacketFile.
 */
#include "fuzz/packet_file_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
  zev::test::FuzzPacketFile(zev::PacketFile::Parse({pData, size}));
  return 0;
}
