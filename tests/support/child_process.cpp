#include "support/child_process.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "base/os.h"
#include "support/files.h"

namespace zev::test {
namespace {

constexpr char kCallVariable[] = "ZEV_TEST_CHILD_CALL";
// Not 0, so that a child that never reached its body does not pass.
constexpr uint32_t kBodyPassed = 42;

// Wine takes a program's Windows version from its file name, so the child runs as a copy with a name of its own.
class Windows61Copy {
 public:
  explicit Windows61Copy(const std::filesystem::path& program) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(program, m_path);
    constexpr wchar_t kVersion[] = L"win7";
    RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), L"Version", REG_SZ, kVersion, sizeof(kVersion));
  }
  ~Windows61Copy() {
    RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());
    DeleteFileW(m_path.c_str());
  }

  const std::filesystem::path& Path() const { return m_path; }

 private:
  const std::filesystem::path m_path =
      ProgramPath().replace_filename(L"as-6.1-" + std::to_wstring(GetCurrentProcessId()) + L".exe");
  const std::wstring m_key = L"Software\\Wine\\AppDefaults\\" + m_path.filename().native();
};

// Counts the calls that the running case has made.
int NextCallNumber(const testing::TestInfo* test) {
  static const testing::TestInfo* lastTest = nullptr;
  static int calls = 0;
  if (std::exchange(lastTest, test) != test) calls = 0;
  return calls++;
}

}  // namespace

uint32_t RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments, Windows windows,
                    const std::filesystem::path* pErrors) {
  std::optional<Windows61Copy> copy;
  if (windows == Windows::Version61) copy.emplace(program);
  std::wstring commandLine = L'"' + (copy ? copy->Path() : program).native() + L'"';
  for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L'"';

  STARTUPINFOW startup = {.cb = sizeof(startup)};
  UniqueHandle errors;
  if (pErrors != nullptr) {
    SECURITY_ATTRIBUTES inherited = {.nLength = sizeof(inherited), .bInheritHandle = TRUE};
    const HANDLE file =
        CreateFileW(pErrors->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    errors.reset(file);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = errors.get();
  }
  PROCESS_INFORMATION process = {};
  std::fflush(stdout);
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }

  DWORD status = 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

bool IsChildProcess() { return std::getenv(kCallVariable) != nullptr; }

void RunInChildProcess(const std::function<void()>& body, Windows windows) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const int call = NextCallNumber(test);

  if (IsChildProcess()) {
    if (call != std::atoi(std::getenv(kCallVariable))) return;
    // The parent's checks between its calls have been run here too, at the wrong time; they are not ours to answer for.
    const int earlierParts = test->result()->total_part_count();
    body();
    bool failed = false;
    for (int i = earlierParts; i < test->result()->total_part_count(); ++i) {
      failed |= test->result()->GetTestPartResult(i).failed();
    }
    std::exit(failed ? EXIT_FAILURE : kBodyPassed);
  }

  // Only the child sees these: the C run-time's getenv answers from the copy that it took at the start.
  SetEnvironmentVariableA("GTEST_TOTAL_SHARDS", nullptr);
  SetEnvironmentVariableA("GTEST_SHARD_INDEX", nullptr);
  SetEnvironmentVariableA(kCallVariable, std::to_string(call).c_str());

  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  EXPECT_EQ(RunProgram(ProgramPath(), {L"--gtest_brief=1", {filter.begin(), filter.end()}}, windows), kBodyPassed)
      << "child process " << call << " failed";
  SetEnvironmentVariableA(kCallVariable, nullptr);
}

}  // namespace zev::test
