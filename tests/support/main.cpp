// The main function of every test program: GoogleTest, with a time limit for each case.
#include <windows.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

#include "support/files.h"
#include "support/thread_stacks.h"

namespace zev::test {
namespace {

void NameTheCase(const char* reason) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::printf("[  FAILED  ] %s.%s %s\n", test ? test->test_suite_name() : "", test ? test->name() : "", reason);
  std::fflush(stdout);
}

[[noreturn]] void Abandon() {
  TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
  std::abort();
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pointers) {
  char reason[64];
  std::snprintf(reason, sizeof(reason), "crashed: exception %08lX at %p", pointers->ExceptionRecord->ExceptionCode,
                pointers->ExceptionRecord->ExceptionAddress);
  NameTheCase(reason);
  Abandon();
}

// Ends the process when a case runs for too long, naming the case and saying where each thread stands.
class Watchdog : public testing::EmptyTestEventListener {
 public:
  Watchdog() { CloseHandle(CreateThread(nullptr, 0, Watch, m_progress, 0, nullptr)); }

  void OnTestStart(const testing::TestInfo&) override { SetEvent(m_progress); }
  void OnTestEnd(const testing::TestInfo&) override { RemoveScratchFolder(); }

 private:
  static DWORD WINAPI Watch(void* progress) {
    const DWORD seconds = std::getenv("ZEV_GUEST") ? 400 : 100;
    while (WaitForSingleObject(progress, seconds * 1000) == WAIT_OBJECT_0) {
    }
    NameTheCase("ran out of time");
    PrintThreadStacks(stdout);
    Abandon();
  }

  HANDLE m_progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

}  // namespace
}  // namespace zev::test

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(zev::test::OnCrash);
  zev::test::NameScratchRoot();
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new zev::test::Watchdog);  // GoogleTest owns its listeners
  return RUN_ALL_TESTS();
}
