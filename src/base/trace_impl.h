// What the checks share with the trace's entry points. Any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace zev {

// Whether any writer would take a message of that level. One load from memory.
bool IsTraceLevelAdmitted(int32_t level) noexcept;

// The format printed with its arguments, or, without any, the format itself.
std::wstring FormatTraceMessage(int32_t argCount, const wchar_t* pFormat, va_list args);

}  // namespace zev
