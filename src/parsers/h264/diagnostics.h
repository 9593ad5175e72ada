// The names under which the H.264 parser appears in the trace. Plain C++; any thread.
#pragma once

#include "parsers/bitstream/stream_error.h"

namespace zev::h264 {

inline constexpr wchar_t kTraceScope[] = L"H264Parser";

inline void ReportStreamError(const char* message) { zev::ReportStreamError(L"h264parser_util", message); }

}  // namespace zev::h264
