#include <windows.h>
#include <gmock/gmock.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "base/check.h"
#include "base/events_counter.h"
#include "base/text.h"
#include "spies.h"
#include "support/allocation_spy.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

constexpr wchar_t kTraceScope[] = L"Tester";

ZEV_RESULT RunChecks(const void* pThing, int size, ZEV_RESULT result, HRESULT hr) {
  ZEV_CHECK_POINTER(pThing);
  ZEV_CHECK(size % 2 == 0, ZEV_INVALID_ARG);
  ZEV_CHECK_RESULT(result, L"Property=%s", L"100%d");
  ZEV_CHECK_HRESULT(hr, ZEV_DIRECTX_FAILED);
  return ZEV_OK;
}

TEST(Check, FailureReturnsItsCodeAfterOneErrorLine) {
  TraceCapture trace;
  EXPECT_EQ(RunChecks("", 0, ZEV_OK, S_FALSE), ZEV_OK);
  EXPECT_EQ(RunChecks(nullptr, 0, ZEV_OK, S_OK), ZEV_INVALID_POINTER);
  EXPECT_EQ(RunChecks("", 1, ZEV_OK, S_OK), ZEV_INVALID_ARG);
  EXPECT_EQ(RunChecks("", 0, ZEV_NOT_FOUND, S_OK), ZEV_NOT_FOUND);
  EXPECT_EQ(RunChecks("", 0, ZEV_OK, E_OUTOFMEMORY), ZEV_DIRECTX_FAILED);
  ZEV_REPORT(OpenCL, -30, L"clFinish(queue)");

  ASSERT_THAT(trace.Messages(),
              ElementsAre("Assertion failed:invalid pointer : pThing", "Assertion failed:size % 2 == 0",
                          "ZEV_ERROR 11 : ZEV_NOT_FOUND: Property=100%d", "COM failed, HR = 8007000E:hr",
                          "OpenCL failed, error = -30:clFinish(queue)"));
  EXPECT_EQ(trace.Lines()[0].scope, "Tester");
  EXPECT_THAT(trace.Lines()[0].position, HasSubstr("trace_test.cpp("));
}

TEST(Check, StillReturnsItsCodeWithoutMemory) {
  const AllocationSpy noMemory(0);
  EXPECT_EQ(RunChecks(nullptr, 0, ZEV_OK, S_OK), ZEV_INVALID_POINTER);
}

TEST(Check, ExceptionsBecomeResults) {
  const auto resultsOf = [](auto exception) {
    try {
      throw exception;
    } catch (...) {
      return std::pair<ZEV_RESULT, HRESULT>(ZEVResultFromException(), HResultFromException());
    }
  };
  EXPECT_EQ(resultsOf(std::bad_alloc()), std::pair(ZEV_OUT_OF_MEMORY, E_OUTOFMEMORY));
  EXPECT_EQ(resultsOf(std::length_error("")), std::pair(ZEV_OUT_OF_MEMORY, E_OUTOFMEMORY));
  EXPECT_EQ(resultsOf(5), std::pair(ZEV_UNEXPECTED, E_UNEXPECTED));
}

TEST(Result, CodesWithoutANameAreUnknown) {
  for (int32_t code = -1; code <= 45; ++code) {
    const bool named = code >= 0 && code <= 44 && code != 32 && code != 42 && code != 43;
    EXPECT_EQ(ZEVGetResultText(static_cast<ZEV_RESULT>(code)) != std::wstring(L"Unknown ZEV error"), named) << code;
  }
}

TEST(Trace, LineHoldsTimeThreadScopeLevelAndForErrorsThePosition) {
  const TraceCapture trace(7);
  ZEVTrace(L"dir\\Name.ext", 12, 0, nullptr, 3, L"%s %hs %I64d", L"\u00E9", "b", 1LL << 40);
  ZEVTrace(nullptr, 12, 0, nullptr, 0, L"100%s");
  ZEVTrace(L"a.cpp", 12, 1, L"S", 0, L"w");
  ZEVTrace(L"a.cpp", 12, 7, L"S", 0, L"odd");
  ZEVTrace(L"a.cpp", 12, 8, L"S", 0, L"filtered");

  const Bytes bytes = ReadBytes(trace.Path());
  const std::string text = zev_wstring_to_utf8({reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2});
  const std::regex start(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )" + zev_format_string("%8X ", GetCurrentThreadId()));
  EXPECT_EQ(std::regex_replace(text, start, "@"),
            "\xEF\xBB\xBF@[Name]   Error: dir\\Name.ext(12):\xC3\xA9 b 1099511627776\r\n"
            "@[]   Error: 100%s\r\n"
            "@[S] Warning: w\r\n"
            "@[S]        : odd\r\n");
}

TEST(Trace, StartsWithWarningsOnTheDebuggerOutputOnly) {
  RunInChildProcess([] {
    DebugOutputSpy debugOutput;
    ZEV_TRACE(ZEV_TRACE_INFO, L"info");
    EXPECT_EQ(debugOutput.Take(), "");
    ZEV_TRACE(ZEV_TRACE_WARNING, L"warning");
    EXPECT_THAT(debugOutput.Take(), EndsWith("[Tester] Warning: warning\r\n"));

    EXPECT_EQ(ZEVTraceSetWriterLevel(L"DebugOutput", 0), 1);
    EXPECT_EQ(ZEVTraceSetWriterLevel(L"File", 5), 2);
    EXPECT_EQ(ZEVTraceSetWriterLevel(L"File", 5), 5);
    EXPECT_FALSE(ZEVTraceEnableWriter(L"Console", true));
    EXPECT_TRUE(ZEVTraceEnableWriter(L"Console", true));
    ASSERT_TRUE(_wfreopen((ScratchFolder() / "console.txt").c_str(), L"w", stdout));
    ZEV_TRACE(ZEV_TRACE_WARNING, L"to the console");
    EXPECT_EQ(debugOutput.Take(), "");

    EXPECT_FALSE(ZEVTraceEnableWriter(L"File", true));
    EXPECT_TRUE(ZEVTraceEnableWriter(L"File", false));
    EXPECT_TRUE(std::filesystem::remove(ProgramPath() += ".log"));
  });
  EXPECT_THAT(ReadText(ScratchFolder() / "console.txt"), HasSubstr("Warning: to the console"));
}

TEST(Trace, FileIsStartedAfreshByItsPathAndAppendedToByEnabling) {
  const TraceCapture restoresTheWriter;
  const std::wstring path = ScratchFolder().native() + L"\\new\\folder\\trace.txt";
  for (const wchar_t* pMessage : {L"replaced", L"first"}) {
    EXPECT_EQ(ZEVTraceSetPath(path.c_str()), ZEV_OK);
    ZEV_TRACE(ZEV_TRACE_INFO, pMessage);
  }
  ZEVTraceEnableWriter(L"File", false);
  ZEV_TRACE(ZEV_TRACE_WARNING, L"while disabled");
  ZEVTraceEnableWriter(L"File", true);
  ZEV_TRACE(ZEV_TRACE_INFO, L"second");

  DebugOutputSpy debugOutput;
  EXPECT_EQ(ZEVTraceSetPath((path + L"\\below a file").c_str()), ZEV_FAIL);
  EXPECT_THAT(debugOutput.Take(), EndsWith("Assertion failed:result\r\n"));
  EXPECT_THAT(ReadTraceFile(path),
              ElementsAre(testing::Field(&TraceLine::message, "first"), testing::Field(&TraceLine::message, "second")));
}

// As the transform's configuration does it: the writer first, then its level.
TEST(Trace, ALevelSetWhileTheFileIsWrittenTakesEffectAtOnce) {
  const TraceCapture trace(ZEV_TRACE_WARNING);
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"before");
  ZEVTraceSetWriterLevel(L"File", ZEV_TRACE_DEBUG);
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"raised");
  ZEVTraceSetWriterLevel(L"File", ZEV_TRACE_ERROR);
  ZEV_TRACE(ZEV_TRACE_WARNING, L"lowered");
  EXPECT_THAT(trace.Messages(), ElementsAre("raised"));
}

TEST(Trace, LinesOfSeveralThreadsStayWholeWhileTheFileIsReopened) {
  const TraceCapture trace;
  const std::string message(3000, 'x');
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        for (int line = 0; line < 25; ++line) {
          ZEV_TRACE(ZEV_TRACE_INFO, L"%hs", message.c_str());
          ZEVTraceEnableWriter(L"File", true);
        }
      });
    }
  }
  EXPECT_TRUE(trace.Messages() == std::vector(100, message));
}

TEST(Trace, MessageThatNoWriterAdmitsAllocatesNothing) {
  const TraceCapture trace(ZEV_TRACE_INFO);
  ZEVTraceSetWriterLevel(L"NoSuchWriter", ZEV_TRACE_TRACE);
  ZEVTraceEnableWriter(L"NoSuchWriter", true);

  const AllocationSpy allocations;
  ZEVTrace(L"a rather long path\\of a source file.cpp", 1, ZEV_TRACE_DEBUG, nullptr, 1, L"frame %d of many", 1);
  EXPECT_EQ(allocations.Count(), 0U);
  ZEV_TRACE(ZEV_TRACE_INFO, L"admitted");
  EXPECT_GT(allocations.Count(), 0U);
}

TEST(EventsCounter, ReportsInOrderWhenDestroyed) {
  DebugOutputSpy debugOutput;
  {
    ZEVEventsCounter counter;
    counter.Add(L"dec", L"frames", 5'000'000'000);
    counter.Add(L"dec", L"frames");
    counter.Add(L"dec", L"drops");
    const ZEVEventsCounter empty;
  }
  EXPECT_EQ(debugOutput.Take(), "Events 'dec':\nbegin\n    drops=1\n    frames=5000000001\nend\n\n");
}

}  // namespace
}  // namespace zev::test
