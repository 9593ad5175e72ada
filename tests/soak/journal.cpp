/*
 * Keeps process-wide counts and, for each journal, a window of its latest lines. Notes pass
 * through Add into that window; a breach prints it, then the latest failed driver calls, and
 * Abandon ends the process.
 */
#include "soak/journal.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "emulator/control.h"

namespace zev::test {
namespace {

constexpr size_t kStoryLength = 80;
constexpr size_t kFailedCallsShown = 8;

ZEVCriticalSection g_countsLock;
std::map<std::string, int> g_counts;

}  // namespace

void Count(const std::string& what) {
  ZEVLock lock(&g_countsLock);
  ++g_counts[what];
}

void PrintCounts() {
  ZEVLock lock(&g_countsLock);
  for (const auto& [what, count] : g_counts) std::printf("%9d %s\n", count, what.c_str());
}

void Abandon(const std::string& reason) {
  PrintCounts();
  std::printf("BREACH: %s\n", reason.c_str());
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
  std::abort();
}

void Journal::BeginStep(const char* name) {
  Count(std::string("steps: ") + name);
  // Held while Note locks it again through Add, so the lock has to be recursive, as a Windows
  // critical section is.
  ZEVLock lock(&m_lock);
  Note("-- %s", name);
  m_step = name;
  m_stepStart = Clock::now();
}

void Journal::CheckForHang(Clock::duration patience) {
  ZEVLock lock(&m_lock);
  if (Clock::now() - m_stepStart > patience) Breach("the step \"%s\" hangs", m_step);
}

void Journal::Add(std::string line) {
  ZEVLock lock(&m_lock);
  m_lines.push_back(std::move(line));
  if (m_lines.size() > kStoryLength) m_lines.pop_front();
}

void Journal::AbandonWithStory(const std::string& reason) {
  ZEVLock lock(&m_lock);
  for (const std::string& line : m_lines) std::printf("  %s\n", line.c_str());
  const std::vector<std::string> failed = emulator::FailedCalls();
  // Starts at the last eight: 11 failed calls give i from 3 to 10, while for 5 the min makes the
  // start 0, where subtracting 8 would wrap.
  for (size_t i = failed.size() - std::min(failed.size(), kFailedCallsShown); i < failed.size(); ++i) {
    std::printf("  failed in this round, for any transform: %s\n", failed[i].c_str());
  }
  Abandon(reason);
}

}  // namespace zev::test
