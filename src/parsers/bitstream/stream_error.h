// How the H.264 and H.265 parsers report a fault of the stream that they then pass over. Plain C++; any thread.
#pragma once

namespace zev {

// Writes the message as a line to the standard error stream, and a failed check to the trace.
void ReportStreamError(const wchar_t* scope, const char* message);

}  // namespace zev
