#include "parsers/bitstream/stream_error.h"

#include <cstdio>

#include "base/check.h"

namespace zev {

void ReportStreamError(const wchar_t* scope, const char* message) {
  const wchar_t* const kTraceScope = scope;
  std::fprintf(stderr, "%s\n", message);
  ZEV_REPORT(Condition, 0, L"false");
}

void ReportEmptyInput() {
  constexpr wchar_t kTraceScope[] = L"BitParser";
  ZEV_REPORT(Condition, 0, L"false");
}

}  // namespace zev
