// Where tests find their inputs and leave their files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zev::test {

using Bytes = std::vector<uint8_t>;

// The running test program; the DLLs lie beside it.
std::filesystem::path ProgramPath();

// A committed file of tests/fixtures/.
std::filesystem::path FixturePath(std::string_view name);

// A folder of the running case's own, empty at first and removed at its end. Its child processes see the same one.
std::filesystem::path ScratchFolder();

// These fail the case when the file cannot be read or written.
Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);

// For the main function.
void NameScratchRoot();
void RemoveScratchFolder();

}  // namespace zev::test
