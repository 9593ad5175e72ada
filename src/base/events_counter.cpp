#include "base/events_counter.h"

#include <exception>

#include "base/text.h"

namespace zev {

// Takes no lock: at process exit a killed thread may hold it.
ZEVEventsCounter::~ZEVEventsCounter() {
  try {
    Report();
  } catch (const std::exception&) {
    // Without memory the report stays incomplete.
  }
}

void ZEVEventsCounter::Add(const std::wstring& category, const std::wstring& event, int64_t amount) {
  const ZEVLock lock(m_sync.Writer());
  m_categories[category][event] += amount;
}

void ZEVEventsCounter::Report() const {
  for (const auto& [category, events] : m_categories) {
    OutputDebugStringW(L"Events '");
    OutputDebugStringW(category.c_str());
    OutputDebugStringW(L"':\nbegin\n");
    for (const auto& [event, count] : events) {
      OutputDebugStringW(zev_format_wstring(L"    %s=%I64d\n", event.c_str(), count).c_str());
    }
    OutputDebugStringW(L"end\n\n");
  }
}

}  // namespace zev
