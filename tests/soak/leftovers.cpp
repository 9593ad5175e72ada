/*
 * Lists what exists beyond the limit as " count x kind"; the limit applies to threads and handles,
 * and a difference of zero or less adds nothing.
 */
#include "soak/leftovers.h"

#include "base/text.h"
#include "emulator/control.h"

namespace zev::test {

std::string DescribeLeftovers(const ProcessCounts& limit) {
  std::string text;
  const auto add = [&](int count, const std::string& kind) {
    if (count > 0) text += zev_format_string(" %d x %s", count, kind.c_str());
  };
  for (const auto& [kind, count] : emulator::LiveObjects()) add(count, kind);
  add(CountedToken::Live(), "sample");
  const ProcessCounts now = ProcessCounts::Now();
  add(now.threads - limit.threads, "thread");
  add(now.handles - limit.handles, "handle");
  return text;
}

}  // namespace zev::test
