#include "base/check.h"

#include <windows.h>
#include <cstdarg>
#include <new>
#include <stdexcept>

#include "base/check_messages.h"
#include "base/text.h"
#include "base/trace_impl.h"

namespace zev {
namespace {

std::wstring PrefixOf(const detail::FailedCheck& check) {
  switch (check.kind) {
    case detail::CheckKind::Result: return ZEVFormatResultPrefix(static_cast<ZEV_RESULT>(check.status));
    case detail::CheckKind::HResult: return ZEVFormatHResultPrefix(check.status);
    case detail::CheckKind::OpenCL: return ZEVFormatOpenCLPrefix(check.status);
    case detail::CheckKind::Condition: break;
  }
  return ZEVFormatAssertPrefix(false);
}

}  // namespace

std::wstring ZEVFormatAssertPrefix(bool conditionValue) { return conditionValue ? L"" : L"Assertion failed:"; }

std::wstring ZEVFormatResultPrefix(ZEV_RESULT result) {
  return zev_format_wstring(L"ZEV_ERROR %d : %s: ", result, ZEVGetResultText(result));
}

std::wstring ZEVFormatHResultPrefix(int32_t hr) { return zev_format_wstring(L"COM failed, HR = %0X:", hr); }
std::wstring ZEVFormatOpenCLPrefix(int32_t status) { return zev_format_wstring(L"OpenCL failed, error = %d:", status); }

std::wstring ZEVFormatAssertMessage(int32_t argCount, const wchar_t* /*expressionText*/, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring message = FormatTraceMessage(argCount, format, args);
  va_end(args);
  return message;
}

void detail::TraceFailedCheck(const FailedCheck& check, int32_t argCount, const wchar_t* format, ...) noexcept {
  if (!IsTraceLevelAdmitted(ZEV_TRACE_ERROR)) return;
  va_list args;
  va_start(args, format);
  try {
    const std::wstring text = PrefixOf(check) + FormatTraceMessage(argCount, format, args);
    ZEVTrace(check.sourcePath, check.line, ZEV_TRACE_ERROR, check.scope, 0, text.c_str());
  } catch (const std::exception&) {
    // The check still returns its code; only the line is lost.
  }
  va_end(args);
}

ZEV_RESULT ZEVResultFromException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ZEV_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return ZEV_OUT_OF_MEMORY;
  } catch (...) {
    return ZEV_UNEXPECTED;
  }
}

int32_t HResultFromException() noexcept {
  return ZEVResultFromException() == ZEV_OUT_OF_MEMORY ? E_OUTOFMEMORY : E_UNEXPECTED;
}

}  // namespace zev
