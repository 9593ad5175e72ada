// Early return with a trace line: the one family of check macros. Plain C++; any thread; nothing here throws.
//
// Every macro takes its scope from the name `kTraceScope`, which the calling file or class defines. A message is a wide
// format with its arguments; a check without one prints the source text of what it tested.
#pragma once

#include <cstdint>

#include "zev/result.h"
#include "zev/trace.h"

namespace zev {

// For a `catch (...)` block at an interface boundary: ZEV_OUT_OF_MEMORY for a failed or oversized allocation,
// otherwise ZEV_UNEXPECTED.
ZEV_RESULT ZEVResultFromException() noexcept;

// The same for COM methods: E_OUTOFMEMORY or E_UNEXPECTED.
int32_t HResultFromException() noexcept;

namespace detail {

// Decides the prefix of a failed check's line.
enum class CheckKind { Condition, Result, HResult, OpenCL };

struct FailedCheck {
  const wchar_t* sourcePath;
  int32_t line;
  const wchar_t* scope;
  CheckKind kind;
  int32_t status;  // the failing ZEV_RESULT, HRESULT or OpenCL status
  const wchar_t* expressionText;
};

[[gnu::cold]] void TraceFailedCheck(const FailedCheck& check, int32_t argCount, const wchar_t* format, ...) noexcept;

inline void ReportFailedCheck(const FailedCheck& check) noexcept { TraceFailedCheck(check, 0, check.expressionText); }

template <typename... Args>
void ReportFailedCheck(const FailedCheck& check, const wchar_t* format, Args... args) noexcept {
  TraceFailedCheck(check, sizeof...(Args), format, args...);
}

template <typename... Args>
void Trace(const wchar_t* sourcePath, int32_t line, int32_t level, const wchar_t* scope, const wchar_t* format,
           Args... args) noexcept {
  ZEVTrace(sourcePath, line, level, scope, sizeof...(Args), format, args...);
}

}  // namespace detail
}  // namespace zev

// ZEV_TRACE(level, format, arguments...)
#define ZEV_TRACE(level, ...) ::zev::detail::Trace(L"" __FILE__, __LINE__, level, kTraceScope, __VA_ARGS__)

// Writes a failed check's line without returning: ZEV_REPORT(kind, status, expressionText [, format, arguments...])
#define ZEV_REPORT(kind, status, text, ...) \
  ::zev::detail::ReportFailedCheck(         \
      {L"" __FILE__, __LINE__, kTraceScope, ::zev::detail::CheckKind::kind, status, text} __VA_OPT__(, ) __VA_ARGS__)

// Returns `code` unless the condition holds.
#define ZEV_CHECK(condition, code, ...)                      \
  do {                                                       \
    if (!(condition)) {                                      \
      ZEV_REPORT(Condition, 0, L"" #condition, __VA_ARGS__); \
      return code;                                           \
    }                                                        \
  } while (false)

// Returns ZEV_INVALID_POINTER for a null argument, and names it.
#define ZEV_CHECK_POINTER(pointer) \
  ZEV_CHECK((pointer) != nullptr, ::zev::ZEV_INVALID_POINTER, L"invalid pointer : " #pointer)

// Returns the call's result unless it is ZEV_OK.
#define ZEV_CHECK_RESULT(call, ...)                                                       \
  do {                                                                                    \
    if (const ::zev::ZEV_RESULT checkedResult = (call); checkedResult != ::zev::ZEV_OK) { \
      ZEV_REPORT(Result, checkedResult, L"" #call, __VA_ARGS__);                          \
      return checkedResult;                                                               \
    }                                                                                     \
  } while (false)

// Returns `code` when the COM call failed.
#define ZEV_CHECK_HRESULT(call, code, ...)                           \
  do {                                                               \
    if (const int32_t checkedHResult = (call); checkedHResult < 0) { \
      ZEV_REPORT(HResult, checkedHResult, L"" #call, __VA_ARGS__);   \
      return code;                                                   \
    }                                                                \
  } while (false)
