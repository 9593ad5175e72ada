// soak SEED ROUNDS SECONDS
//
// Has random clients drive the registered DLL, several at once, for at least that many rounds and seconds. Each round
// ends with every transform gone, and then nothing may be left of them. Driver calls fail only in every other round,
// because a failure excuses the frames of all transforms.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "emulator/control.h"
#include "soak/leftovers.h"
#include "soak/random_client.h"

namespace zev::test {
namespace {

using namespace std::chrono_literals;

constexpr int kClientsAtOnce = 8;
constexpr int kLivesPerRound = 2;  // in turn, so that transforms come and go while others stream

// The system's libraries open some handles for good in the first round, and one more for each of their locks whenever
// two threads first meet there. A leak soon outgrows that.
constexpr int kLateHandles = 12;

// Far beyond what a busy machine needs: only a hang may use it up.
const Clock::duration kPatience = std::getenv("ZEV_GUEST") != nullptr ? 200s : 40s;

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pointers) {
  Abandon(zev_format_string("exception %08lX at %p", pointers->ExceptionRecord->ExceptionCode,
                            pointers->ExceptionRecord->ExceptionAddress));
}

void RunClients(Dice& dice, bool failDriverCalls) {
  std::array<Journal, kClientsAtOnce> journals;
  std::vector<std::future<void>> clients;
  for (Journal& journal : journals) {
    clients.push_back(std::async(std::launch::async, [&, own = dice.Fork()]() mutable {
      for (int life = 0; life < kLivesPerRound; ++life) RandomClient(own.Fork(), journal, failDriverCalls).Live();
    }));
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    while (clients[i].wait_for(1s) != std::future_status::ready) journals[i].CheckForHang(kPatience);
    clients[i].get();
  }
}

void CheckNothingIsLeft(const ProcessCounts& limit) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  for (std::string left; !(left = DescribeLeftovers(limit)).empty(); Sleep(10)) {
    if (Clock::now() > deadline) Abandon("left behind:" + left);
  }
  for (const std::string& misuse : emulator::TakeMisuse()) Abandon("misuse of the driver: " + misuse);
}

void Soak(uint32_t seed, int rounds, std::chrono::seconds duration) {
  std::printf("seed %u\n", seed);
  std::fflush(stdout);
  if (FAILED(PrepareMediaFoundation())) Abandon("the DLL cannot be registered");

  ProcessCounts limit = {.handles = INT_MAX, .threads = ProcessCounts::Now().threads};
  int firstHandles = 0;
  Dice dice(seed);
  int failedCalls = 0;
  int round = 0;
  const Clock::time_point start = Clock::now();
  for (; round < rounds || Clock::now() - start < duration; ++round) {
    emulator::Reset();
    RunClients(dice, /*failDriverCalls=*/round % 2 == 1);
    CheckNothingIsLeft(limit);
    if (round == 0) firstHandles = ProcessCounts::Now().handles;
    limit.handles = firstHandles + kLateHandles;
    failedCalls += emulator::FailedCallCount();
  }
  PrintCounts();
  std::printf("%9d driver calls made to fail\n", failedCalls);
  std::printf("%9d handles open at the end, %d after the first round\n", ProcessCounts::Now().handles, firstHandles);
  std::printf("seed %u: no breach in %d rounds and %d seconds\n", seed, round,
              static_cast<int>((Clock::now() - start) / 1s));
}

}  // namespace
}  // namespace zev::test

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: soak SEED ROUNDS SECONDS\n", stderr);
    return 2;
  }
  SetUnhandledExceptionFilter(zev::test::OnCrash);
  zev::test::Soak(std::strtoul(argv[1], nullptr, 10), std::atoi(argv[2]), std::chrono::seconds(std::atoi(argv[3])));
  return 0;
}
