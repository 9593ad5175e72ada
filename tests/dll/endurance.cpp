// endurance CYCLES FRAMES
//
// Shows that the registered DLL holds no more after that many lives of a transform, or after that many frames of one
// stream, than it did after the first few.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "emulator/control.h"
#include "support/process_counts.h"
#include "support/transform_client.h"

namespace zev::test {
namespace {

using namespace std::chrono_literals;
using Api = Pipeline::Api;

constexpr Api kApis[] = {Api::D3D11, Api::D3D9Ex, Api::Own};
constexpr int kWarmUpCycles = 2 * std::size(kApis);
constexpr int kWarmUpFrames = 20;

// The system opens a handle for one of its locks whenever two threads first meet there, and its pool threads come and
// go with a few blocks each. One handle or block for each cycle or frame outgrows this even in a short run.
constexpr int kLateHandles = 12;
constexpr int kLateBlocks = 24;
constexpr int kLateBytes = 16 * 1024;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::printf("FAILED: %s\n", what);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
}

HeapUse HeapWithoutDeadObjects() {
  emulator::FreeDeadObjects();
  return HeapUse::OfProcess();
}

struct Holdings {
  bool Outgrew(const Holdings& first) const {
    return counts.handles > first.counts.handles + kLateHandles || counts.threads > first.counts.threads ||
           heap.blocks > first.heap.blocks + kLateBlocks || heap.bytes > first.heap.bytes + kLateBytes ||
           driverObjects > first.driverObjects;
  }

  void Print(int count, const char* unit) const {
    std::printf("after %6d %s: %d handles, %d threads, %d driver objects, %lld bytes in %lld heap blocks\n", count,
                unit, counts.handles, counts.threads, driverObjects, heap.bytes, heap.blocks);
    std::fflush(stdout);
  }

  ProcessCounts counts = ProcessCounts::Now();
  HeapUse heap = HeapWithoutDeadObjects();
  int driverObjects = emulator::LiveObjectCount();
};

// Media Foundation lets go of samples on its work queue, so the last ones can take a moment.
void RequireNoGrowth(const Holdings& first, int count, const char* unit) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  Holdings now;
  for (; now.Outgrew(first) && std::chrono::steady_clock::now() < deadline; now = {}) Sleep(10);
  now.Print(count, unit);
  Require(!now.Outgrew(first), "the process has grown");
}

void Start(TransformClient& client, const Pipeline& pipeline) {
  Require(client.Create() == S_OK && client.SetManager(pipeline.Manager()) == S_OK && client.SetTypes() == S_OK &&
              client.Start() == S_OK,
          "the stream does not start");
}

void PassFrames(TransformClient& client, int first, int end) {
  for (int number = first; number < end; ++number) {
    Require(client.Feed(NumberedFrame(number)) == S_OK && client.AwaitFrames(1) == S_OK, "the stream has stopped");
    LONGLONG time = -1;
    client.frames[0]->GetSampleTime(&time);
    Require(time == number * kFrameDuration, "a frame is out of turn");
    client.frames.clear();
    client.events.clear();
  }
}

// Every other transform is simply let go of, with a frame inside.
void LiveCycles(int first, int end) {
  for (int cycle = first; cycle < end; ++cycle) {
    const Pipeline pipeline(kApis[cycle % std::size(kApis)]);
    TransformClient client;
    Start(client, pipeline);
    PassFrames(client, 0, 1);
    Require(client.Feed(NumberedFrame(1)) == S_OK, "a frame is refused");
    if (cycle % 2 == 0) Require(client.Drain() == S_OK && client.Shutdown() == S_OK, "the stream does not end");
  }
  Require(emulator::WaitForNoLiveObjects(30s), "driver objects are left");
}

void EndureCycles(int count) {
  LiveCycles(0, kWarmUpCycles);
  const Holdings first;
  first.Print(kWarmUpCycles, "cycles");
  LiveCycles(kWarmUpCycles, count);
  RequireNoGrowth(first, count, "cycles");
}

void EndureFrames(int count) {
  const Pipeline pipeline(Api::D3D11);
  TransformClient client;
  Start(client, pipeline);
  PassFrames(client, 0, kWarmUpFrames);
  const Holdings first;
  first.Print(kWarmUpFrames, "frames");
  PassFrames(client, kWarmUpFrames, count);
  RequireNoGrowth(first, count, "frames");
}

}  // namespace
}  // namespace zev::test

int main(int argc, char** argv) {
  using namespace zev;
  if (argc != 3) {
    std::fputs("usage: endurance CYCLES FRAMES\n", stderr);
    return 2;
  }
  test::Require(SUCCEEDED(test::PrepareMediaFoundation()), "the DLL cannot be registered");
  emulator::SetPixelWork(false);
  test::EndureCycles(std::atoi(argv[1]));
  test::EndureFrames(std::atoi(argv[2]));
  test::Require(emulator::TakeMisuse().empty(), "the driver was misused");
  return 0;
}
