/*
 * Checks the performance counters with their monitor and the logger that writes events to a CSV
 * file. Samples go into a counter by name or id, and are read back directly, through callbacks or
 * as a traced table; scopes feed either the counter or the logger from their destructors. Monitor
 * and logger are shared by the whole process, so each fixture switches its own off again. Times
 * are in nanoseconds for counter samples and in clock ticks of 100 ns for logged events.
 */
#include <gmock/gmock.h>

#include <sstream>
#include <thread>

#include "base/os.h"
#include "base/performance_logger.h"
#include "base/performance_scopes.h"
#include "support/files.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::_;
using testing::ElementsAre;

class PerformanceCounter : public testing::Test {
 protected:
  PerformanceCounter() { monitor.CreateCounter("Set", pCounter.Receive()); }
  ~PerformanceCounter() override {
    // This body runs before pCounter is released, so the monitor is already off when the counter
    // goes away.
    monitor.SetEnabled(false);
    monitor.SetFrameReports(false);
  }

  int32_t IdOf(const std::string& name) {
    // No id in use here comes near 1000, so an output that was not written would be noticed.
    // Asking for an unknown name registers it under the next free id.
    int32_t id = 1000;
    pCounter->GetCounterID(name.c_str(), &id);
    return id;
  }

  // Frame calls, frame time, total calls, total time, minimum and maximum.
  std::vector<uint64_t> Figures(uint32_t id) {
    return {pCounter->GetFrameCalls(id), pCounter->GetFrameTime(id), pCounter->GetTotalCalls(id),
            pCounter->GetTotalTime(id),  pCounter->GetMinTime(id),   pCounter->GetMaxTime(id)};
  }

  ZEVPerformanceMonitor& monitor = *ZEVPerformanceMonitor::Get();
  ZEVPerformanceCounterPtr pCounter;
};

TEST_F(PerformanceCounter, KeepsFrameAndTotalFiguresUntilReset) {
  pCounter->StartFrame(77);
  for (const uint64_t value : {30, 10, 20}) pCounter->AddSampleByName("Init", value);
  pCounter->EndFrame();
  pCounter->AddSample(IdOf("Init"), 15);
  // The sample after EndFrame starts new frame figures, 1 call of 15, while the totals run on: 30
  // + 10 + 20 + 15 = 75 in 4 calls.
  EXPECT_THAT(Figures(0), ElementsAre(1, 15, 4, 75, 10, 30));
  // Names are compared with their case, so this is a second statistic.
  EXPECT_EQ(IdOf("init"), 1);
  EXPECT_EQ(pCounter->GetFrameStamp(), 77);

  pCounter->Reset();
  // Reset forgets the names as well as the figures, so the next name gets id 0 again.
  EXPECT_EQ(pCounter->GetFrameCount(), -1);
  EXPECT_EQ(IdOf("Other"), 0);
  EXPECT_THAT(Figures(0), testing::Each(0));
}

TEST_F(PerformanceCounter, StatisticBeyondTheTableIsDropped) {
  // Ids 0 to 127 fill the table. A further name gets -1, and samples for it are dropped.
  for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(IdOf(std::to_string(i)), i);
  EXPECT_EQ(IdOf("one more"), -1);
  pCounter->AddSampleByName("one more", 5);
  pCounter->AddSample(128, 5);
  EXPECT_EQ(pCounter->GetCounterCount(), 128);
  EXPECT_STREQ(pCounter->GetCounterName(128), "");
  // Goes one past the last id on purpose: reading there gives zeros, and the zeros elsewhere show
  // that no dropped sample landed in another statistic.
  for (uint32_t id = 0; id <= 128; ++id) ASSERT_THAT(Figures(id), testing::Each(0));
}

TEST_F(PerformanceCounter, CallbacksHearOnlyWhatIsSwitchedOn) {
  struct Callback : ZEVPerformanceCallback {
    void ZEV_CALL OnFrame(ZEVPerformanceCounter* p) override { calls += "frame" + std::to_string(p->GetFrameTime(0)); }
    // Results are announced by Reset before it clears the totals, so they can still be read here.
    void ZEV_CALL OnResults(ZEVPerformanceCounter* p) override { calls += "end" + std::to_string(p->GetTotalTime(0)); }
    std::string calls;
  } callback;
  const auto runFrame = [&](uint64_t sample) {
    pCounter->AddSampleByName("A", sample);
    pCounter->EndFrame();
    pCounter->Reset();
  };

  monitor.AddCallback(&callback);
  // A callback added twice is called twice, and each removal takes away one entry.
  monitor.AddCallback(&callback);
  monitor.SetFrameReports(true);
  runFrame(1);
  monitor.SetEnabled(true);
  runFrame(2);
  monitor.RemoveCallback(&callback);
  monitor.SetFrameReports(false);
  runFrame(3);
  monitor.RemoveCallback(&callback);
  runFrame(4);
  // Sample 1 is silent because the monitor is off. Sample 2 reaches both entries as frame and as
  // result. Sample 3 reaches the remaining entry, without frame reports, and sample 4 finds
  // nobody.
  EXPECT_EQ(callback.calls, "frame2frame2end2end2end3");
}

TEST_F(PerformanceCounter, PrintsItsResultsAsATable) {
  const TraceCapture trace;
  monitor.SetEnabled(true);
  pCounter->StartFrame(0);
  // The second start makes two frames, so 9 ms in 3 calls become 4.5 ms and 1.5 calls per frame,
  // but 3 ms per call.
  pCounter->StartFrame(1);
  for (const uint64_t value : {1'000'000, 2'000'000, 6'000'000}) pCounter->AddSampleByName("Copy", value);
  IdOf("Unused");
  pCounter->Reset();

  const auto row = [](const char* label, std::string first, std::string second) {
    first.resize(32, ' ');
    second.resize(32, ' ');
    return label + first + second;
  };
  EXPECT_THAT(trace.Messages(),
              ElementsAre(std::string(54, '-'), "------ Performance results for Set:",
                          row("Metric              ", "Copy", "Unused"), row("Average/Frame (msec)", "4.500", "0.000"),
                          row("Calls/Frame         ", "1.500", "0.000"), row("Average/Call (msec) ", "3.000", "0.000"),
                          row("Min  (msec)         ", "1.000", "0.000"), row("Max  (msec)         ", "6.000", "0.000"),
                          row("Total (msec)        ", "9.000", "0.000"), row("Calls number        ", "3", "0")));

  // Without statistics there is no table, and without frames it has two rows less.
  pCounter->Reset();
  IdOf("Last");
  pCounter = nullptr;
  // The first table has ten lines. The empty Reset adds none, and releasing the counter prints the
  // eight lines for "Last", which had no frame to average over.
  EXPECT_EQ(trace.Lines().size(), 10U + 8);
}

TEST_F(PerformanceCounter, ScopeAddsItsNanosecondsInStepsOf1200) {
  const int64_t outerStart = zev_high_precision_clock();
  {
    // A scope without a counter is allowed and does nothing.
    const ZEVPerformanceCounterScope idle(nullptr, "None");
    const ZEVPerformanceCounterScope scope(pCounter, "Block");
    // At least 1201 ticks pass, or 120,100 ns. Rounded down to a multiple of 1200 that is still
    // 120,000, the lower limit below.
    for (const int64_t start = zev_high_precision_clock(); zev_high_precision_clock() - start < 1201;) continue;
  }
  const uint64_t sample = pCounter->GetTotalTime(IdOf("Block"));
  EXPECT_GE(sample, 120'000U);
  EXPECT_LE(sample, static_cast<uint64_t>(zev_high_precision_clock() - outerStart) * 100);
  EXPECT_EQ(sample % 1200, 0U);
}

class PerformanceLog : public testing::Test {
 protected:
  using Row = std::vector<std::string>;

  PerformanceLog() { logger.SetName(folder.c_str()); }
  ~PerformanceLog() override { logger.Stop(); }

  std::vector<Row> StopAndRead() {
    // The file is read only after the logger has stopped writing to it.
    logger.Stop();
    std::vector<Row> rows;
    std::istringstream lines(ReadText(folder / "perf_events.csv"));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.ends_with('\r') && line.size() <= 1023);
      // getline drops an empty last cell unless a separator follows it. Turning the carriage
      // return into a comma keeps the number of columns right.
      line.back() = ',';
      std::istringstream cells(line);
      Row& row = rows.emplace_back();
      for (std::string cell; std::getline(cells, cell, ',');) row.push_back(cell);
    }
    return rows;
  }

  ZEVPerformanceMonitorLogger& logger = *ZEVPerformanceMonitorLogger::Get();
  const std::filesystem::path folder = ScratchFolder() / "log";
};

TEST_F(PerformanceLog, ScopesLogTheirDepthParentAndThread) {
  logger.Start();
  logger.SetThreadName("forgotten by the next start");
  // Starting again discards the thread name, so the rows show the default one.
  logger.Start();
  {
    const ZEVPerformanceParentScope sample("Sample", 42);
    {
      // A parent scope inside another one writes no row and does not change the id: the rows of
      // this thread keep 42.
      const ZEVPerformanceParentScope nested("Nested", 43);
      std::thread([] { const ZEVPerformanceEventScope elsewhere("Poll", nullptr); }).join();
    }
    const ZEVPerformanceEventScope outer("Submit", "Decoder");
    const ZEVPerformanceEventScope inner("Copy", nullptr);
  }
  // Rows appear in the order in which scopes end, so Copy at depth 2 precedes Submit at depth 1.
  // The other thread has no parent scope and logs -1 with a depth of its own.
  EXPECT_THAT(StopAndRead(),
              ElementsAre(ElementsAre("-1", "CPU Thread(1)", "cpu1", "Poll", _, _, "(null)", "0", "0"),
                          ElementsAre("42", "CPU Thread(0)", "cpu2", "Copy", _, _, "(null)", "0", "0"),
                          ElementsAre("42", "CPU Thread(0)", "cpu1", "Decoder.Submit", _, _, "Decoder", "0", "0"),
                          ElementsAre("42", "CPU Thread(0)", "own", "Sample", _, _, "(null)", "0", "0")));
  EXPECT_EQ(ReadText(folder / "threadsview.bat").size(), 77U);
}

TEST_F(PerformanceLog, TimesAreSecondsSinceTheStart) {
  const int64_t before = zev_high_precision_clock();
  logger.Start();
  const int64_t now = zev_high_precision_clock();
  // Only the low 32 bits of the id reach the file, hence 7.
  logger.LogEvent(1, "Kernel", 0x1'0000'0007, 5, now, now + 5'000'000, "GPU", now + 10'000'000, now + 10'000'001);

  const Row row = StopAndRead().at(0);
  ASSERT_THAT(row, ElementsAre("7", "CPU Thread(0)", "gpu", "GPU.Kernel", _, _, "GPU", _, _));
  const double start = std::stod(row[4]);
  EXPECT_TRUE(start >= 0 && start <= static_cast<double>(now - before) / 1e7);
  // 5,000,000 ticks are half a second; the single extra tick in the last column is 0.0000001 s.
  EXPECT_NEAR(std::stod(row[5]) - start, 0.5, 1e-9);
  EXPECT_NEAR(std::stod(row[7]) - start, 1.0, 1e-9);
  EXPECT_NEAR(std::stod(row[8]) - start, 1.0000001, 1e-9);
}

TEST_F(PerformanceLog, OverLongNamesAreCutAndTheLineKeepsItsColumns) {
  const std::string name(2000, 'n');
  logger.Start();
  logger.SetThreadName(name.c_str());
  {
    const ZEVPerformanceParentScope parent(name.c_str(), 1);
    const ZEVPerformanceEventScope event(name.c_str(), name.c_str());
  }
  const std::string cut(255, 'n');
  // Names are cut to 255 characters. The nine columns and the limit on the line, checked while
  // reading, must hold even when several long names meet in one row.
  EXPECT_THAT(StopAndRead(), ElementsAre(ElementsAre("1", cut, "cpu1", _, _, _, _, "0", "0"),
                                         ElementsAre("1", cut, "own", cut, _, _, "(null)", "0", "0")));
}

TEST_F(PerformanceLog, ScopesThatBeganBeforeTheStartAreSkipped) {
  {
    const ZEVPerformanceParentScope parent("Early", 1);
    const ZEVPerformanceEventScope event("Early", nullptr);
    logger.Start();
  }
  // The depth is 0 before this call and 1 after it, so the two early scopes did not push it below
  // zero when they ended.
  EXPECT_EQ(logger.EnterScope(), 0);
  EXPECT_EQ(logger.LeaveScope(), 1);
  EXPECT_THAT(StopAndRead(), testing::IsEmpty());
}

TEST_F(PerformanceLog, StaysStoppedWhenItsFileCannotBeOpened) {
  // The logger needs a folder of this name, and the file prevents it.
  WriteText(folder, "a file in the folder's place");
  logger.Start();
  EXPECT_FALSE(logger.IsStarted());
  // Logging while stopped must be harmless, also without a device name.
  logger.LogEvent(0, "Lost", 0, 0, 0, 0, nullptr, 0, 0);
}

}  // namespace
}  // namespace zev::test
