// transform_bench PACKETS
//
// Plays a video through the registered transform with the emulated driver's pixel work off, and through the floor under
// its cost (bench/floor_transform.h), the same host driving both on the same frames. Prints the frames a second of one
// transform, of eight at once and of a bare 7 ms wait loop, then the process's CPU seconds for a frame in each round:
// the transform's, then the floor's. A round is one play of each, and the two take turns at going first, so that a
// change in the machine's load falls on both alike; many short rounds let one disturbed round count for little.
#include <windows.h>
#include <mfapi.h>
#include <timeapi.h>

#include <chrono>
#include <future>
#include <vector>

#include "bench/floor_transform.h"
#include "emulator/control.h"
#include "examples/common/packet_file.h"
#include "examples/mjpeg_host/device_manager.h"
#include "examples/mjpeg_host/hardware_decoder.h"

namespace example {
namespace {

constexpr size_t kWarmUpFrames = 100;  // setting a stream up is no part of what a frame costs
constexpr size_t kFrames = 800;        // long enough that the process clock's coarse steps count for little
constexpr int kRounds = 15;

enum class Subject { Registered, Floor };

using Clock = std::chrono::steady_clock;

struct Figures {
  double framesPerSecond;
  double cpuSecondsPerFrame;
};

double RateSince(Clock::time_point start) {
  return kFrames / std::chrono::duration<double>(Clock::now() - start).count();
}

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](FILETIME time) { return (uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}

double WaitLoopRate() {
  const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  timeBeginPeriod(1);
  const auto start = Clock::now();
  for (size_t i = 0; i < kFrames; ++i) WaitForSingleObject(never, 7);
  const double rate = RateSince(start);
  timeEndPeriod(1);
  CloseHandle(never);
  return rate;
}

Figures Play(const zev::PacketFile& video, Subject subject) {
  const VideoFormat format = {video.width, video.height, video.rateNumerator, video.rateDenominator,
                              MFVideoFormat_NV12};
  const ComPtr<IMFTransform> transform =
      subject == Subject::Floor ? MakeFloorTransform() : HardwareDecoder::Find(format.outputSubtype);
  HardwareDecoder decoder(transform.Get(), format, MakeD3D11Manager().Get());
  // A camera's samples exist before the decoder sees them.
  std::vector<ComPtr<IMFSample>> samples;
  for (const auto& packet : video.packets) samples.push_back(MakeSample(packet, samples.size(), format));

  size_t framesIn = 0;
  size_t framesOut = 0;
  double cpuBefore = 0;
  Clock::time_point start;
  Figures figures = {};
  constexpr size_t kAllFrames = kWarmUpFrames + kFrames;
  decoder.Decode([&] { return framesIn < kAllFrames ? samples[framesIn++ % samples.size()] : nullptr; },
                 [&](IMFSample*) {
                   if (++framesOut == kWarmUpFrames) {
                     cpuBefore = CpuSeconds();
                     start = Clock::now();
                   }
                   if (framesOut == kAllFrames) figures = {RateSince(start), (CpuSeconds() - cpuBefore) / kFrames};
                 });
  if (framesOut != kAllFrames) throw std::runtime_error("frames were lost");
  return figures;
}

double RateOfSeveral(const zev::PacketFile& video, int count) {
  std::vector<std::future<Figures>> players;
  for (int i = 0; i < count; ++i) {
    players.push_back(std::async(std::launch::async, [&] { return Play(video, Subject::Registered); }));
  }
  double rate = 0;
  for (auto& player : players) rate += player.get().framesPerSecond;
  return rate;
}

}  // namespace
}  // namespace example

int wmain(int, wchar_t** argv) try {
  const zev::PacketFile video = zev::PacketFile::Load(argv[1]).value();
  CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CHECK(MFStartup(MF_VERSION));
  zev::emulator::SetPixelWork(false);

  using example::Subject;
  const double one = example::Play(video, Subject::Registered).framesPerSecond;
  const double eight = example::RateOfSeveral(video, 8);
  std::printf("%f %f %f", one, eight, example::WaitLoopRate());
  for (int round = 0; round < example::kRounds; ++round) {
    const bool floorFirst = round % 2 == 1;
    const example::Figures first = example::Play(video, floorFirst ? Subject::Floor : Subject::Registered);
    const example::Figures second = example::Play(video, floorFirst ? Subject::Registered : Subject::Floor);
    std::printf(" %f %f", (floorFirst ? second : first).cpuSecondsPerFrame,
                (floorFirst ? first : second).cpuSecondsPerFrame);
  }
  MFShutdown();
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "error: %s\n", error.what());
  return 1;
}
