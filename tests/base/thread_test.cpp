#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/latch.h"

namespace zev::test {
namespace {

// Without a body of its own it runs until it is asked to stop.
struct Worker : ZEVThread {
  bool Init() override {
    ++inits;
    handle.reset(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
    started.SetEvent();
    return initSucceeds;
  }

  void Run() override {
    if (body) return body();
    while (!StopRequested()) SwitchToThread();
  }

  bool Terminate() override { return ++terminations > 0; }

  bool Stop() { return RequestStop() && WaitForStop(); }
  bool IsGone() const { return zev_wait_for_event(handle.get(), 0); }

  std::function<void()> body;
  bool initSucceeds = true;
  ZEVEvent started;
  UniqueHandle handle;
  std::atomic<int> inits = 0;
  std::atomic<int> terminations = 0;
};

bool LocksOnAnotherThread(ZEVSyncBase* pSync) {
  bool locked = false;
  std::thread([&] { locked = ZEVLock(pSync, 0).IsLocked(); }).join();
  return locked;
}

TEST(Thread, RunsOnceUntilStoppedAndCanBeStartedAgain) {
  Worker worker;
  EXPECT_TRUE(worker.Stop());
  for (int round = 1; round <= 2; ++round) {
    EXPECT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Start());
    worker.started.Lock();
    EXPECT_TRUE(worker.WaitForStop());  // nobody asked it to stop, so this does not wait
    EXPECT_FALSE(worker.StopRequested());
    EXPECT_EQ(worker.terminations, round - 1);

    EXPECT_TRUE(worker.Stop());
    EXPECT_TRUE(worker.IsGone());
    EXPECT_EQ(worker.inits, round);
    EXPECT_EQ(worker.terminations, round);
  }
}

TEST(Thread, StopThatRacesTheThreadsOwnEndStillWaitsForIt) {
  Worker worker;
  worker.body = [] {};
  for (int round = 1; round <= 100; ++round) {
    ASSERT_TRUE(worker.Start());
    if (round % 2 == 0) worker.started.Lock();
    ASSERT_TRUE(worker.Stop());
    ASSERT_TRUE(worker.IsGone());
    ASSERT_EQ(worker.terminations, round);
    ASSERT_FALSE(worker.StopRequested());
    worker.started.ResetEvent();
  }
}

TEST(Thread, FailedInitSkipsTheRestAndAnExceptionDoesNot) {
  Worker worker;
  worker.body = [] { throw std::runtime_error("in Run"); };
  for (const bool initSucceeds : {false, true}) {
    worker.initSucceeds = initSucceeds;
    EXPECT_TRUE(worker.Start() && worker.Stop());
    EXPECT_EQ(worker.terminations, initSucceeds ? 1 : 0);
  }
}

TEST(Thread, DoesNotWaitForItself) {
  Worker worker;
  worker.body = [&] { EXPECT_FALSE(worker.Stop()); };
  EXPECT_TRUE(worker.Start() && worker.Stop());
}

TEST(Sync, GuardDoesNotUnlockWhatItDidNotLock) {
  ZEVSemaphore semaphore(0, 1);
  EXPECT_FALSE(ZEVLock(&semaphore, 0).IsLocked());
  EXPECT_FALSE(semaphore.Lock(0));

  semaphore.Create(0, 0);
  EXPECT_TRUE(semaphore.Lock(0) && semaphore.Unlock());  // without counts it never blocks
}

TEST(Sync, EventsKeepTheirInitialStateAndResetMode) {
  ZEVEvent automatic(true, false);
  EXPECT_TRUE(automatic.Lock(0));
  EXPECT_FALSE(automatic.Lock(0));
  EXPECT_TRUE(automatic.WaitOrTimeout(0));

  ZEVEvent manual(false, true);
  EXPECT_FALSE(manual.Lock(0));
  manual.SetEvent();
  EXPECT_TRUE(manual.Lock(0) && manual.Lock(0));
}

TEST(Sync, MutexIsSharedByNameAndSurvivesBeingAbandoned) {
  const std::wstring name = L"zev-test-" + std::to_wstring(GetCurrentProcessId());
  EXPECT_FALSE(ZEVMutex(false, name.c_str(), true).Lock(0));

  ZEVMutex created(true, name.c_str());
  ZEVMutex opened(false, name.c_str(), true);
  EXPECT_FALSE(LocksOnAnotherThread(&opened));
  EXPECT_TRUE(created.Unlock());

  std::thread([&] { EXPECT_TRUE(opened.Lock(0)); }).join();
  EXPECT_FALSE(created.Lock());
  EXPECT_TRUE(LocksOnAnotherThread(&opened));
}

TEST(Sync, CriticalSectionIsHeldUntilTheLastOfItsNestedUnlocks) {
  ZEVCriticalSection section;
  std::atomic<bool> released = false;
  std::atomic<bool> enteredTooEarly = false;
  for (int depth : {1, 2, 5}) {
    SCOPED_TRACE(depth);
    for (int i = 0; i < depth; ++i) ASSERT_TRUE(section.Lock());
    std::jthread other([&] {
      const ZEVLock lock(&section);
      enteredTooEarly = enteredTooEarly || !released;
    });
    for (int i = depth; i > 1; --i) {
      ASSERT_TRUE(section.Unlock());
      EXPECT_TRUE(section.IsHeldByThisThread());
      SwitchToThread();  // gives the other thread its chance to get in wrongly
    }
    released = true;
    ASSERT_TRUE(section.Unlock());
    EXPECT_FALSE(section.IsHeldByThisThread());
    other.join();
    released = false;
  }
  EXPECT_FALSE(enteredTooEarly);
}

// An owner that let go must leave no mark on the next one, whose nested lock would then wait for itself. That lock is
// not taken here, so a fault shows as a count instead of a hang.
TEST(Sync, CriticalSectionHandedOnUnderContentionKnowsItsNewOwner) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20'000;
  ZEVCriticalSection section;
  std::atomic<int> count = 0;
  std::atomic<int> strangers = 0;
  Latch start(kThreads);  // or the first threads could be done before the last begin
  const auto contend = [&] {
    start.ArriveAndWait();
    for (int round = 0; round < kRounds; ++round) {
      const ZEVLock lock(&section);
      count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      if (!section.IsHeldByThisThread()) ++strangers;
    }
  };
  {
    std::vector<std::jthread> threads(kThreads - 1);
    for (auto& thread : threads) thread = std::jthread(contend);
    contend();
  }
  EXPECT_EQ(0, strangers);
  EXPECT_EQ(kThreads * kRounds, count);
}

TEST(Sync, ReadWriteLockAdmitsTenReadersOrOneWriter) {
  ZEVReadWriteSync sync(10);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(sync.Reader()->Lock(0));
  EXPECT_FALSE(sync.Reader()->Lock(0));
  for (int i = 0; i < 9; ++i) sync.Reader()->Unlock();

  ZEVEvent writing;
  ZEVEvent finish;
  std::thread writer([&] {
    const ZEVLock lock(sync.Writer());
    writing.SetEvent();
    finish.Lock();
  });
  EXPECT_FALSE(writing.Lock(20));
  sync.Reader()->Unlock();
  writing.Lock();
  EXPECT_FALSE(sync.Reader()->Lock(0));
  finish.SetEvent();
  writer.join();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(sync.Reader()->Lock(0));
}

}  // namespace
}  // namespace zev::test
