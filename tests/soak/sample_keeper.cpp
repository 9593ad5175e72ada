/*
 * Shelves samples by release time; one thread takes those due, checks the good ones' pixels and
 * lets them go. The lock guards shelf, dice and hoarding flag.
 */
#include "soak/sample_keeper.h"

#include "emulator/control.h"

namespace zev::test {
namespace {

constexpr size_t kPoolSize = 6;

}  // namespace

SampleKeeper::SampleKeeper(Dice dice, Journal& journal)
    : m_journal(journal), m_dice(dice), m_thread(&SampleKeeper::Run, this) {}

SampleKeeper::~SampleKeeper() {
  m_closing = true;
  m_thread.join();
}

void SampleKeeper::Keep(ComPtr<IMFSample> sample, const Frame& frame) {
  ZEVLock lock(&m_lock);
  // A sample not kept is released at once, on the caller's thread.
  if (!m_hoarding && m_dice.OneIn(2)) return;
  const std::chrono::milliseconds stay(m_hoarding ? m_dice.Between(60, 120) : m_dice.Between(0, 30));
  m_shelf.insert({Clock::now() + stay, {std::move(sample), frame}});
  if (m_shelf.size() == kPoolSize) Count("times that a client held a whole pool of samples");
}

void SampleKeeper::ToggleHoarding() {
  ZEVLock lock(&m_lock);
  m_hoarding = !m_hoarding;
}

void SampleKeeper::Run() {
  const emulator::ScopedImmunity immunity;
  // Runs on after m_closing until the shelf is empty, so the destructor's join waits for the last
  // stay to end.
  for (; !m_closing || !IsEmpty(); Sleep(2)) {
    // The extracted node owns its sample, so check and release happen outside the lock and do not
    // hold up Keep.
    while (const Shelf::node_type due = TakeDue()) {
      const auto& [sample, frame] = due.mapped();
      if (frame.IsGood() && !frame.IsShownBy(sample.Get())) {
        m_journal.Breach("frame %d has changed while the client held it", frame.number);
      }
      Count("samples released late on another thread");
    }
  }
}

SampleKeeper::Shelf::node_type SampleKeeper::TakeDue() {
  ZEVLock lock(&m_lock);
  if (m_shelf.empty() || m_shelf.begin()->first > Clock::now()) return {};
  return m_shelf.extract(m_shelf.begin());
}

bool SampleKeeper::IsEmpty() {
  ZEVLock lock(&m_lock);
  return m_shelf.empty();
}

}  // namespace zev::test
