// What the soak reports: its counts, and after a breach the story of the transform that committed it. Any thread.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "base/sync.h"
#include "base/text.h"

namespace zev::test {

using Clock = std::chrono::steady_clock;

void Count(const std::string& what);
void PrintCounts();

// Ends the process with a failure: threads that may be stuck in the DLL cannot be unwound.
[[noreturn]] void Abandon(const std::string& reason);

// The latest events of one transform.
class Journal {
 public:
  template <typename... Args>
  void Note(const char* format, Args... args) {
    Add(zev_format_string(format, args...));
  }

  template <typename... Args>
  [[noreturn]] void Breach(const char* format, Args... args) {
    AbandonWithStory(zev_format_string(format, args...));
  }

  // Notes and counts what the client does next. A step that lasts too long is a hang.
  void BeginStep(const char* name);
  void CheckForHang(Clock::duration patience);

 private:
  void Add(std::string line);
  [[noreturn]] void AbandonWithStory(const std::string& reason);

  ZEVCriticalSection m_lock;
  std::deque<std::string> m_lines;
  const char* m_step = "";
  Clock::time_point m_stepStart = Clock::now();
};

}  // namespace zev::test
