// The module's diagnostic trace and its writers "DebugOutput", "File" and "Console". Plain C++; any thread.
#pragma once

#include <cstdint>

#include "zev/result.h"

namespace zev {

// A message passes a writer whose level is at least its own.
enum ZEV_TRACE_LEVEL : int32_t {
  ZEV_TRACE_ERROR = 0,
  ZEV_TRACE_WARNING = 1,
  ZEV_TRACE_INFO = 2,
  ZEV_TRACE_DEBUG = 3,
  ZEV_TRACE_TRACE = 4,
};

// Writes one line. With `argCount` 0 the format is the message, taken literally; otherwise it is printed by the Windows
// rules (%s wide, %hs narrow, %I64d). A null scope stands for the source file's name. A message that no writer admits
// costs no kernel call and no allocation.
void ZEVTrace(const wchar_t* sourcePath, int32_t line, int32_t level, const wchar_t* scope, int32_t argCount,
              const wchar_t* format, ...) noexcept;

// Answers whether the writer was enabled before. "File" opens its file for appending, or closes it.
bool ZEVTraceEnableWriter(const wchar_t* writerId, bool enable) noexcept;

// Starts the "File" writer's file afresh at `path`.
ZEV_RESULT ZEVTraceSetPath(const wchar_t* path) noexcept;

// Answers the level that was in force for the writer.
int32_t ZEVTraceSetWriterLevel(const wchar_t* writerId, int32_t level) noexcept;

// Stores a process-wide flag that tracing itself does not consult.
void ZEVTraceSetGlobalFlag(bool value) noexcept;

}  // namespace zev
