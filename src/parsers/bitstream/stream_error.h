// How the parsers report a fault of the stream that they then pass over. Plain C++; any thread.
#pragma once

namespace zev {

inline constexpr char kInvalidEmulationPrevention[] = "Invalid startcode emulation prevention found.";

// Writes the message as a line to the standard error stream, and a failed check to the trace.
void ReportStreamError(const wchar_t* scope, const char* message);

// Writes the bit reader's failed check for an input without a single byte.
void ReportEmptyInput();

}  // namespace zev
