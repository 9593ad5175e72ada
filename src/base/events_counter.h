// Named counts, grouped by category, that go to the debugger output when the counter is destroyed. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/sync.h"

namespace zev {

class ZEVEventsCounter {
 public:
  // The module's own counter, which reports at unload.
  static ZEVEventsCounter* Get() noexcept;

  virtual ~ZEVEventsCounter();

  void Add(const std::wstring& category, const std::wstring& event, int64_t amount = 1);

 private:
  void Report() const;

  std::map<std::wstring, std::map<std::wstring, int64_t>> m_categories;
  ZEVReadWriteSync m_sync;
};

}  // namespace zev
