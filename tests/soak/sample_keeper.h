// The consumer of one transform's frames. It holds them, at times until no surface is left, and releases them out of
// order on a thread of its own, having checked that nothing has drawn over them. Any thread.
#pragma once

#include <atomic>
#include <map>
#include <thread>

#include "soak/dice.h"
#include "soak/frame_model.h"

namespace zev::test {

class SampleKeeper {
 public:
  SampleKeeper(Dice dice, Journal& journal);

  // Lets the remaining samples live out their time.
  ~SampleKeeper();

  void Keep(ComPtr<IMFSample> sample, const Frame& frame);
  void ToggleHoarding();

 private:
  struct Kept {
    ComPtr<IMFSample> sample;
    Frame frame;
  };
  using Shelf = std::multimap<Clock::time_point, Kept>;

  void Run();
  Shelf::node_type TakeDue();
  bool IsEmpty();

  Journal& m_journal;
  ZEVCriticalSection m_lock;
  Dice m_dice;
  Shelf m_shelf;
  bool m_hoarding = false;
  std::atomic<bool> m_closing = false;
  std::thread m_thread;
};

}  // namespace zev::test
