// For the fuzzers whose input is a packet file (tools/split_packets.py): their one entry point reads any bytes as such
// a file and hands it to the fuzzer's own FuzzPacketFile.
#pragma once

#include "examples/common/packet_file.h"

namespace zev::test {

// Each such fuzzer defines it: the file's extradata and packets through a parser, and what must hold for any of them.
void FuzzPacketFile(const PacketFile& file);

}  // namespace zev::test
