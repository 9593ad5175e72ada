// parsers_bench PACKETS
//
// Times the DLL's stream parser. Prints the seconds for the whole video, and how many times longer its first picture
// takes with 4 MB of emulation-prevention bytes at its end than with 1 MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "examples/pictures_host/components.h"

namespace zev {
namespace {

size_t Parse(ZEVComponent* pParser, std::span<const uint8_t> packet) {
  size_t records = 0;
  ZEVBufferPtr input = example::Wrap(pParser->GetContext(), packet);
  for (ZEV_RESULT result = ZEV_REPEAT; result == ZEV_REPEAT; input.Release()) {
    result = pParser->SubmitInput(input);
    if (result != ZEV_REPEAT) example::Check(result, "SubmitInput");
    ZEVDataPtr record;
    example::Check(pParser->QueryOutput(record.Receive()), "QueryOutput");
    records += record != nullptr;
  }
  return records;
}

double BestSeconds(const PacketFile& video) {
  double best = std::numeric_limits<double>::max();
  for (int run = 0; run < 3; ++run) {
    const ZEVContextPtr context = example::CreateContext();
    const auto start = std::chrono::steady_clock::now();
    const ZEVComponentPtr parser = example::CreateParser(context, video);
    size_t records = 0;
    for (const auto& packet : video.packets) records += Parse(parser, packet);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (records != video.packets.size()) throw std::runtime_error("not every packet gave one record");
  }
  return best;
}

// `video` has one packet.
double SecondsWithEscapes(PacketFile video, size_t bytes) {
  std::vector<uint8_t> packet = video.packets.front();
  for (size_t added = 0; added < bytes; added += 3) packet.insert(packet.end(), {0, 0, 3});
  packet.push_back(0x80);
  video.packets.assign(20, packet);
  return BestSeconds(video);
}

}  // namespace
}  // namespace zev

int wmain(int, wchar_t** argv) try {
  zev::PacketFile video = zev::PacketFile::Load(argv[1]).value();
  std::printf("%f ", zev::BestSeconds(video));
  if (video.codec == "h264" || video.codec == "hevc") {
    video.packets.resize(1);
    std::printf("%f ", zev::SecondsWithEscapes(video, 4'000'000) / zev::SecondsWithEscapes(video, 1'000'000));
  }
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "error: %s\n", error.what());
  return 1;
}
