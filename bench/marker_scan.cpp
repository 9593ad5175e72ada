// Times the MJPEG parser's marker scan of one frame against a loop over its bytes. Native.
//
//   marker_scan_bench FRAME [Google Benchmark's options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "parsers/mjpeg/mjpeg_frame.h"

namespace zev {
namespace {

void MarkerScan(benchmark::State& state, ByteSpan frame) {
  ZEVMJPEGFrame scanner;
  for (auto _ : state) benchmark::DoNotOptimize(scanner.Parse(frame).size());
}

// Does no more than count the markers.
void ByteLoop(benchmark::State& state, ByteSpan frame) {
  for (auto _ : state) {
    size_t markers = 0;
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
      if (frame[i] == 0xFF && frame[i + 1] != 0) ++markers;
    }
    benchmark::DoNotOptimize(markers);
  }
}

}  // namespace
}  // namespace zev

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::ifstream file(argc == 2 ? argv[1] : "", std::ios::binary);
  const std::vector<uint8_t> frame(std::istreambuf_iterator<char>(file), {});
  if (zev::ZEVMJPEGFrame().Parse(frame).empty()) {
    std::fputs("usage: marker_scan_bench JPEG_FILE\n", stderr);
    return 2;
  }
  benchmark::RegisterBenchmark("MarkerScan", zev::MarkerScan, zev::ByteSpan(frame));
  benchmark::RegisterBenchmark("ByteLoop", zev::ByteLoop, zev::ByteSpan(frame));
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
