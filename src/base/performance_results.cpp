/*
 * Prints the totals of one performance counter as a text table, with one column per metric and one
 * row per figure. OnResults checks the metric count and hands over to TraceTable, whose two
 * lambdas build each row by asking the counter for one value per metric id.
 */
#include "base/performance_results.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/check.h"
#include "base/text.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"PerfMon";

double Milliseconds(uint64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1'000'000.0; }

void TraceTable(ZEVPerformanceCounter& counter, uint32_t count) {
  // Labels are 20 characters and cells at least 32, which keeps the columns aligned.
  const auto traceRow = [count](std::wstring row, const wchar_t* pCellFormat, auto cellOf) {
    for (uint32_t id = 0; id < count; ++id) row += zev_format_wstring(pCellFormat, cellOf(id));
    ZEV_TRACE(ZEV_TRACE_INFO, row.c_str());
  };
  const auto traceTimes = [&](const wchar_t* pLabel, auto nanosecondsOf) {
    traceRow(pLabel, L"%-32.3f", [&](uint32_t id) { return Milliseconds(nanosecondsOf(id)); });
  };

  ZEV_TRACE(ZEV_TRACE_INFO, L"------------------------------------------------------");
  ZEV_TRACE(ZEV_TRACE_INFO, L"------ Performance results for %S:", counter.GetName());
  traceRow(L"Metric              ", L"%-32S", [&](uint32_t id) { return counter.GetCounterName(id); });
  // The divisor is one more than the frame count, so a count of 9 divides by 10. A sum of 0 skips
  // both rows, as nothing can be divided by it.
  if (const uint64_t frames = counter.GetFrameCount() + 1; frames != 0) {
    traceTimes(L"Average/Frame (msec)", [&](uint32_t id) { return counter.GetTotalTime(id) / frames; });
    traceRow(L"Calls/Frame         ", L"%-32.3f",
             [&](uint32_t id) { return static_cast<double>(counter.GetTotalCalls(id)) / static_cast<double>(frames); });
  }
  // A metric that was never called divides by 1 instead of 0.
  traceTimes(L"Average/Call (msec) ",
             [&](uint32_t id) { return counter.GetTotalTime(id) / std::max<uint64_t>(counter.GetTotalCalls(id), 1); });
  traceTimes(L"Min  (msec)         ", [&](uint32_t id) { return counter.GetMinTime(id); });
  traceTimes(L"Max  (msec)         ", [&](uint32_t id) { return counter.GetMaxTime(id); });
  traceTimes(L"Total (msec)        ", [&](uint32_t id) { return counter.GetTotalTime(id); });
  traceRow(L"Calls number        ", L"%-32I64u", [&](uint32_t id) { return counter.GetTotalCalls(id); });
}

}  // namespace

void ZEVPerformanceCallbackImpl::OnResults(ZEVPerformanceCounter* pCounter) try {
  // A negative count would become a huge unsigned loop limit.
  if (const int32_t count = pCounter->GetCounterCount(); count > 0) TraceTable(*pCounter, count);
} catch (const std::exception&) {
  // Without memory the table stays incomplete.
}

}  // namespace zev
