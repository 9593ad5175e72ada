// The picture store's side of the threads: a surface comes back on whichever thread lets go of it last, while the
// decoder's caller reads and changes the table.
#include "decoder/picture_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "support/import_replacement.h"
#include "support/latch.h"
#include "support/surfaces.h"

namespace zev::test {
namespace {

// Stops a thread just inside the next lock that it takes, until another thread finds a lock taken or it is opened.
// A critical section tries its lock before it waits for it, so the gate stands in the program's import of the try.
// One at a time.
class LockGate {
 public:
  LockGate() : m_try(FindImport(GetModuleHandleW(nullptr), "TryAcquireSRWLockExclusive"), &Try) { s_pGate = this; }
  ~LockGate() {
    s_pGate = nullptr;
    Open();
  }
  LockGate(const LockGate&) = delete;
  LockGate& operator=(const LockGate&) = delete;

  bool IsEmpty() const { return m_try.IsEmpty(); }

  // Each for the calling thread.
  void HoldInNextLock() { m_held = GetCurrentThreadId(); }
  void OpenWhenThisThreadWaits() { m_waiting = GetCurrentThreadId(); }

  void AwaitHeld() { m_entered.Wait(); }
  void Open() { m_open.CountDown(); }

 private:
  using TryAcquire = BOOLEAN(WINAPI*)(PSRWLOCK);

  static BOOLEAN WINAPI Try(PSRWLOCK pLock) {
    const BOOLEAN acquired = ImportReplacement<TryAcquire>::m_original.load()(pLock);
    LockGate* const pGate = s_pGate;
    if (pGate == nullptr) return acquired;
    if (DWORD self = GetCurrentThreadId(); acquired && pGate->m_held.compare_exchange_strong(self, 0)) {
      pGate->m_entered.CountDown();
      pGate->m_open.Wait();
    }
    if (DWORD self = GetCurrentThreadId(); !acquired && pGate->m_waiting.compare_exchange_strong(self, 0)) {
      pGate->Open();
    }
    return acquired;
  }

  static inline std::atomic<LockGate*> s_pGate = nullptr;
  std::atomic<DWORD> m_held = 0;
  std::atomic<DWORD> m_waiting = 0;
  Latch m_entered{1};
  Latch m_open{1};  // counted down more than once, it stays open
  const ImportReplacement<TryAcquire> m_try;
};

// The work queue of Media Foundation hands a sample back while the decoder asks whether it has room for the next
// picture. The record is freed after the answer, or before the question, never in the middle of it.
TEST(PictureStore, ASurfaceThatComesBackWaitsForTheTableToBeRead) {
  const ZEVContextExPtr context = MakeContext();
  PictureStore store(1);
  store.Store(0, {.pSurface = MakeSurface(context.Get(), ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, 16, 16)});
  std::optional<DecodedPicture> handedOut = store.TakeNext({}, false);
  ASSERT_TRUE(handedOut.has_value());

  LockGate gate;
  ASSERT_FALSE(gate.IsEmpty());
  bool room = true;
  std::thread decoding([&] {
    gate.HoldInNextLock();
    room = store.HasRoom(0);
  });
  gate.AwaitHeld();
  gate.OpenWhenThisThreadWaits();
  handedOut.reset();  // the last reference to the surface
  gate.Open();
  decoding.join();
  EXPECT_FALSE(room) << "the record was freed while the table was read";
  EXPECT_TRUE(store.HasRoom(0));
}

}  // namespace
}  // namespace zev::test
