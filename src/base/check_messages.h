// The pieces that a failed check's line is made of. Plain C++; any thread. They throw when memory runs out.
#pragma once

#include <cstdint>
#include <string>

#include "zev/result.h"

namespace zev {

constexpr bool ZEVAssertCondition(int32_t value) { return value != 0; }

// Empty when the condition held.
std::wstring ZEVFormatAssertPrefix(bool conditionValue);
std::wstring ZEVFormatResultPrefix(ZEV_RESULT result);
std::wstring ZEVFormatHResultPrefix(int32_t hr);
std::wstring ZEVFormatOpenCLPrefix(int32_t status);

// With `argCount` 0 the format is the message, taken literally. The expression's text is not printed.
std::wstring ZEVFormatAssertMessage(int32_t argCount, const wchar_t* expressionText, const wchar_t* format, ...);

}  // namespace zev
