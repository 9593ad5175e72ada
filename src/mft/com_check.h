// Early return for code that answers HRESULTs. Unlike the framework's checks, these trace their message without a
// prefix. They take their scope from the name `kTraceScope` as well.
#pragma once

#include <windows.h>

#include "base/check.h"

// When the condition holds, traces the error and returns `code`.
#define MFT_REFUSE_IF(condition, code, ...)           \
  do {                                                \
    if (condition) {                                  \
      ZEV_TRACE(::zev::ZEV_TRACE_ERROR, __VA_ARGS__); \
      return code;                                    \
    }                                                 \
  } while (false)

// Returns a failing HRESULT. With a message it is traced too, as the format's last argument.
#define MFT_RETURN_IF_FAILED(call, ...)                                           \
  do {                                                                            \
    if (const HRESULT checkedHResult = (call); FAILED(checkedHResult)) {          \
      __VA_OPT__(ZEV_TRACE(::zev::ZEV_TRACE_ERROR, __VA_ARGS__, checkedHResult)); \
      return checkedHResult;                                                      \
    }                                                                             \
  } while (false)
