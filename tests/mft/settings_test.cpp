// The diagnostic settings. A process reads them once, so each case runs in a new one.
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "mft/transform_test.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

namespace fs = std::filesystem;

// Runs a short decode in a child process whose registry roots and application data folder are
// private, and then judges the settings by the trace files left on disk. `Decode` empties the
// folder in the parent, lets the case fill the setting sources in the child, and starts the
// transform after that, since settings are read once. `Traces` and `LevelsIn` then look at what
// the run wrote. The folder on disk is what the two processes share.
const std::wstring kName = L"QOR MFT MJPEG Decoder";
// The same name is also the stem of the .cfg file, the name of the environment variable and the
// default trace folder.
const std::wstring kKey = L"Software\\QOR\\" + kName;

// Gives this process an empty root key, so that no other process meets its settings.
void UsePrivateRoot(HKEY root, const wchar_t* standIn) {
  HKEY key = nullptr;
  // The result is ignored, because on a first run there is no key to delete.
  RegDeleteTreeW(HKEY_CURRENT_USER, standIn);
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, standIn, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegOverridePredefKey(root, key), ERROR_SUCCESS);
}

void SetNumber(HKEY root, const wchar_t* name, DWORD value) {
  EXPECT_EQ(RegSetKeyValueW(root, kKey.c_str(), name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
}

void SetFolder(HKEY root, const std::wstring& folder) {
  // The size is in bytes and includes the terminator: 19 characters take (19 + 1) * 2 = 40.
  EXPECT_EQ(RegSetKeyValueW(root, kKey.c_str(), L"TraceDirectory", REG_SZ, folder.c_str(), (folder.size() + 1) * 2),
            ERROR_SUCCESS);
}

void SetVariable(const std::wstring& name, const std::wstring& value) { _wputenv((name + L"=" + value).c_str()); }

class Settings : public TransformTest {
 protected:
  // In a new process, `arrange` fills the sources; then a good and a damaged frame go through a transform.
  void Decode(const std::function<void()>& arrange) {
    if (!IsChildProcess()) {
      fs::remove_all(appData);
      fs::create_directories(appData);
    }
    RunInChildProcess([&] {
      UsePrivateRoot(HKEY_LOCAL_MACHINE, L"Software\\Settings test\\Machine");
      UsePrivateRoot(HKEY_CURRENT_USER, L"Software\\Settings test\\User");
      SetVariable(L"LOCALAPPDATA", appData);
      arrange();
      Start();
      // The damaged frame is accepted but gives no output; it is there so that a run also has an
      // error to trace.
      EXPECT_EQ(client.Feed(DamagedFrame(0)), S_OK);
      Feed({1, 2});
      EXPECT_THAT(DrainedNumbers(), ElementsAre(1, 2));
    });
  }

  void WriteConfig(std::string_view text) const { WriteText(appData / (kName + L".cfg"), text); }

  // Relative to the application data, with forward slashes.
  std::vector<std::string> Traces() const {
    std::vector<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(appData)) {
      if (entry.path().filename() != "mft_trace.txt") continue;
      folders.push_back(entry.path().parent_path().lexically_relative(appData).generic_string());
    }
    return folders;
  }

  // A set, so neither the number nor the order of the lines matters.
  std::set<std::string> LevelsIn(const fs::path& folder) const {
    std::set<std::string> levels;
    for (const TraceLine& line : ReadTraceFile(appData / folder / "mft_trace.txt")) levels.insert(line.level);
    return levels;
  }

  // What is an escape in a URL must not be one in a path.
  const fs::path appData = ScratchFolder() / L"app%2e data";
};

TEST_F(Settings, TheFirstOfTheFourSourcesThatHasAnyWins) {
  const char* const sources[] = {"file", "user", "machine", "variable"};
  // Each round takes the front source away. With `first` at 2 the file has no entry and the user
  // key is unset, so "machine" wins over "variable"; at 4 nothing is set and no trace may appear.
  for (int first = 0; first <= 4; ++first) {
    Decode([&] {
      WriteConfig(first <= 0 ? "TraceDirectory = %LOCALAPPDATA%\\file\r\n" : "no entry here");
      if (first <= 1) SetFolder(HKEY_CURRENT_USER, L"%LOCALAPPDATA%\\user");
      if (first <= 2) SetFolder(HKEY_LOCAL_MACHINE, L"%LOCALAPPDATA%\\machine\\");
      if (first <= 3) SetVariable(kName, L"Other=1;TraceDirectory=%LOCALAPPDATA%\\variable");
    });
    if (IsChildProcess()) continue;
    EXPECT_EQ(Traces(), first < 4 ? std::vector<std::string>{sources[first]} : std::vector<std::string>{});
  }
}

TEST_F(Settings, AKeyWithoutALevelTracesOnlyErrorsAndHasNoSessions) {
  Decode([] { SetNumber(HKEY_CURRENT_USER, L"PerSessionDump", 1); });
  EXPECT_THAT(Traces(), ElementsAre("QOR MFT MJPEG Decoder"));
  EXPECT_THAT(LevelsIn(kName), ElementsAre("Error"));
  EXPECT_FALSE(fs::exists(appData / kName / "perf_trace1.csv"));
}

TEST_F(Settings, EachSessionCanHaveItsOwnTraceAndPerformanceLog) {
  Decode([] {
    SetNumber(HKEY_LOCAL_MACHINE, L"DebugLevel", 2);
    SetNumber(HKEY_LOCAL_MACHINE, L"PerSessionDump", 1);
    SetNumber(HKEY_LOCAL_MACHINE, L"PerformanceLog", 1);
  });
  const std::vector<std::string> traces = Traces();
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_TRUE(std::regex_match(traces[0], std::regex(R"(QOR MFT MJPEG Decoder/\d{4}(-\d\d){5}-pid\(\d+\))")))
      << traces[0];
  EXPECT_THAT(LevelsIn(traces[0]), testing::AllOf(testing::Contains("Info"), testing::Not(testing::Contains("Debug"))));

  const std::string log = ReadText(appData / traces[0] / "perf_trace1.csv");
  std::smatch times;
  // The whole log must match, so the damaged frame has no row, and the rows count from 0 although
  // frames 1 and 2 were fed.
  ASSERT_TRUE(std::regex_match(log, times,
                               std::regex("Frame Number,Submission Time \\(100ns\\),Retrieval from Engine Timestamp "
                                          "\\(100ns\\),Retrieval from MFT timestamp \\(100ns\\)\r\n"
                                          "0,(\\d+),(\\d+),(\\d+)\r\n1,(\\d+),(\\d+),(\\d+)\r\n")))
      << log;
  // Index 0 is the whole match. Going from 3 to 4 also compares the end of the first row with the
  // start of the second.
  for (size_t i = 1; i < 6; ++i) EXPECT_LE(std::stoll(times[i]), std::stoll(times[i + 1]));
}

TEST_F(Settings, AFolderOrFileThatIsTooLongIsNotUsed) {
  Decode([this] { WriteConfig("TraceDirectory=%LOCALAPPDATA%\\" + std::string(MAX_PATH, 'x')); });
  if (!IsChildProcess()) {
    EXPECT_THAT(Traces(), ElementsAre("QOR MFT MJPEG Decoder"));
  }

  for (const size_t size : {4095, 4096}) {
    // "DebugLevel=0" has 12 characters, so the spaces bring the file to exactly `size` bytes. At
    // 4095 it is read and errors are traced; at 4096 it is ignored, and no other source is set.
    Decode([&] { WriteConfig(std::string("DebugLevel=0").append(size - 12, ' ')); });
    if (!IsChildProcess()) {
      EXPECT_EQ(Traces().size(), size == 4095 ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace zev::test
