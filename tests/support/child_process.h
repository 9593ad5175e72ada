// For cases about state that a process has only once: settings read at start, unloading, the exit itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zev::test {

enum class Windows { Version62, Version61 };

// Runs a program that lies beside this one, and answers its exit status. With `pErrors`, what the program writes to
// its standard error goes into that file.
uint32_t RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                    Windows windows = Windows::Version62, const std::filesystem::path* pErrors = nullptr);

// Runs `body` in a new process, which then exits the ordinary way, and fails the case unless that all went well.
//
// As with a death test, the new process gets to `body` by running the case from its start (passing over earlier
// calls of this function), so keep whatever must happen only once behind IsChildProcess. It inherits the environment.
void RunInChildProcess(const std::function<void()>& body, Windows windows = Windows::Version62);

bool IsChildProcess();

}  // namespace zev::test
