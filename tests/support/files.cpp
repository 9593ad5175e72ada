/*
 * Locates the test program, its fixtures and a scratch folder, and reads and writes whole files.
 * The scratch path lives in an environment variable, which NameScratchRoot must set before
 * ScratchFolder is used. Child processes inherit it and leave naming and removal to their parent.
 */
#include "support/files.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/child_process.h"

namespace zev::test {
namespace {

constexpr wchar_t kScratchVariable[] = L"ZEV_TEST_SCRATCH";

std::filesystem::path ScratchPath() {
  wchar_t path[MAX_PATH] = {};
  // Asks Windows and not getenv, whose copy would miss what SetEnvironmentVariableW set. An unset
  // variable gives an empty path.
  GetEnvironmentVariableW(kScratchVariable, path, MAX_PATH);
  return path;
}

}  // namespace

std::filesystem::path ProgramPath() {
  std::wstring path(32768, L'\0');
  // The call returns the length without the terminator, so this trims the buffer to the path.
  path.resize(GetModuleFileNameW(nullptr, path.data(), path.size()));
  return path;
}

std::filesystem::path FixturePath(std::string_view name) {
  return (std::filesystem::path("Z:" ZEV_SOURCE_DIR "/tests/fixtures") / name).make_preferred();
}

std::filesystem::path ScratchFolder() {
  std::filesystem::create_directories(ScratchPath());
  return ScratchPath();
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

Bytes ReadBytes(const std::filesystem::path& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  // Without the flush, a write that fails only when the stream closes would go unnoticed.
  EXPECT_TRUE(file << text << std::flush) << "cannot write " << path;
}

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  WriteText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void NameScratchRoot() {
  if (IsChildProcess()) return;
  const auto path = std::filesystem::temp_directory_path() / (L"zev-" + std::to_wstring(GetCurrentProcessId()));
  SetEnvironmentVariableW(kScratchVariable, path.c_str());
  RemoveScratchFolder();  // a crashed program may have had the same process id
}

void RemoveScratchFolder() {
  // With an error code, a file that is still open does not make the removal throw.
  std::error_code ignored;
  if (!IsChildProcess()) std::filesystem::remove_all(ScratchPath(), ignored);
}

}  // namespace zev::test
