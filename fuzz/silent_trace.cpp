// All that the plain C++ code needs of the base layer in a native build: a trace that says nothing.
#include "base/check.h"

namespace zev {

void ZEVTrace(const wchar_t*, int32_t, int32_t, const wchar_t*, int32_t, const wchar_t*, ...) noexcept {}

void detail::TraceFailedCheck(const FailedCheck&, int32_t, const wchar_t*, ...) noexcept {}

}  // namespace zev
