/*
 * Checks the times given to decoded pictures: which queued time each one takes, how a missing
 * duration is filled in and how two views share one time.
 */
#include "decoder/output_clock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zev::test {
namespace {

using Times = std::vector<std::pair<int64_t, int64_t>>;

TEST(OutputClock, EachModeDealsOutTheTimesInItsOwnOrder) {
  const std::pair<ZEV_TIMESTAMP_MODE, Times> cases[] = {
      {ZEV_TIMESTAMP_PRESENTATION, {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
      {ZEV_TIMESTAMP_SORT, {{100, 2}, {100, 3}, {300, 1}, {7, 7}}},
      {ZEV_TIMESTAMP_DECODE, {{300, 1}, {100, 2}, {100, 3}, {7, 7}}},
  };
  for (const auto& [mode, expected] : cases) {
    OutputClock clock;
    clock.SetMode(mode);
    clock.AddPicture({300, 1});
    clock.AddPicture({100, 2});
    clock.AddPicture({50, 3});
    // Moves the last time added from 50 to 100 but keeps its duration 3, so sorting leaves it
    // behind the equal {100, 2}. The fourth Take then has no queued time left and answers the
    // caller's {7, 7}.
    clock.ContinuePicture(100);
    Times times;
    while (times.size() < expected.size()) {
      const Timestamp time = clock.Take({7, 7}, ZEV_FRAME_PROGRESSIVE);
      times.emplace_back(time.pts, time.duration);
    }
    EXPECT_EQ(times, expected) << "mode " << mode;
  }
}

TEST(OutputClock, OnlyADurationOfZeroIsTakenFromTheFrameRate) {
  OutputClock clock;
  EXPECT_EQ(clock.Take({0, 0}, ZEV_FRAME_PROGRESSIVE).duration, 0);
  // At 25 frames per second a frame lasts 400,000 units of 100 ns and a single field half of that.
  clock.SetFrameRate(25.0);
  EXPECT_EQ(clock.Take({0, 0}, ZEV_FRAME_INTERLEAVED_TOP_FIRST).duration, 400'000);
  EXPECT_EQ(clock.Take({0, 0}, ZEV_FRAME_FIELD_BOTTOM).duration, 200'000);
  EXPECT_EQ(clock.Take({0, -1}, ZEV_FRAME_PROGRESSIVE).duration, -1);
}

TEST(OutputClock, BothViewsGetTheTimeOfTheOneThatLeavesFirst) {
  struct Step {
    int32_t viewId;
    int64_t own;
    int64_t expected;
  };
  OutputClock clock;
  // A view that comes twice in a row, as at 30 and 40, starts a new pair.
  for (const Step step :
       {Step{0, 10, 10}, {1, 11, 10}, {1, 20, 20}, {0, 21, 20}, {0, 30, 30}, {0, 40, 40}, {1, 41, 40}}) {
    EXPECT_EQ(clock.PairViews({step.own, 1}, step.viewId).pts, step.expected);
  }
  EXPECT_EQ(MarkView(ZEV_FRAME_PROGRESSIVE, 0), 0x30000000);
  EXPECT_EQ(MarkView(ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST, 1), 0x59000000);
}

}  // namespace
}  // namespace zev::test
