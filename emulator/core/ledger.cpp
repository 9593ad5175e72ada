/*
 * Keeps the books of the whole process: calls made, failures ordered, misuse reported and objects
 * alive. A driver call goes through `Enter`, which notes it and then decides whether it fails,
 * while the query functions return copies or sums. All this sits in one ledger under one lock that
 * is not recursive, so no function here may call another that takes the lock while it holds it.
 */
#include "emulator/ledger.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>

#include "emulator/control.h"
#include "emulator/core/guarded.h"
#include "emulator/core/settings.h"

namespace zev::emulator {
namespace {

// A long run that fails or misuses the driver on every frame must not grow without end.
constexpr int kMaxFailedCalls = 1000;
constexpr size_t kMaxMisuse = 50;

struct OrderedFailure {
  std::string name;
  HRESULT result;
  int callsToPass;
  int callsToFail;
};

using Counts = std::map<std::string, int, std::less<>>;

struct Ledger {
  // Goes up with each `Reset`, so that an object can tell whether the ledger that counted it is
  // still the current one.
  uint32_t generation = 0;
  Counts liveObjects;
  Counts calls;
  std::vector<OrderedFailure> failures;
  std::vector<std::string> failedCalls;
  int failedCallCount = 0;
  // A multiset, because immunities on one thread can nest and each needs an entry of its own.
  std::multiset<DWORD> immuneThreads;
  std::vector<std::string> misuse;
};

// The ledger is created on first use, so objects built during static initialization can already be
// counted.
Guarded<Ledger>::Access LockLedger() {
  static Guarded<Ledger> ledger;
  return ledger.Lock();
}

// The lookup works on the view itself; a string is built only when a name is seen for the first
// time, and its count starts at 0.
int& CountOf(Counts& counts, std::string_view name) {
  const auto found = counts.find(name);
  return found != counts.end() ? found->second : counts[std::string(name)];
}

// An empty name matches every call, and a bare method name matches behind a colon: "Open" finds
// "Device::Open", but "pen" does not. Equality is ruled out before the index is computed, so there
// is at least one character in front of the suffix.
bool Matches(std::string_view call, std::string_view name) {
  if (name.empty() || call == name) return true;
  return call.ends_with(name) && call[call.size() - name.size() - 1] == ':';
}

int Sum(const Counts& counts, std::string_view name) {
  int sum = 0;
  for (const auto& [key, count] : counts) {
    if (Matches(key, name)) sum += count;
  }
  return sum;
}

void Print(const std::string& text) {
  std::fprintf(stderr, "emulated driver: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void Reset() {
  *LockSettings() = {};
  *LockRecords() = {};
  const auto ledger = LockLedger();
  // The generation must survive the clearing. If it started at 0 again, objects from before the
  // reset would pass for current ones and pull the new counts below zero.
  const uint32_t generation = ledger->generation;
  *ledger = {};
  ledger->generation = generation + 1;
}

void Note(std::string_view call, Arguments arguments) {
  ++CountOf(LockLedger()->calls, call);

  const auto records = LockRecords();
  if (!records->recording) return;
  Call& record = records->calls.emplace_back();
  record.name = call;
  for (const Argument& argument : arguments) record.arguments[argument.name] = argument.value;
}

HRESULT Enter(std::string_view call, Arguments arguments) {
  Note(call, arguments);

  const auto ledger = LockLedger();
  // Calls of an immune thread are noted but use up no ordered failure, so they do not shift which
  // later call fails.
  if (ledger->immuneThreads.contains(GetCurrentThreadId())) return S_OK;
  HRESULT result = S_OK;
  for (OrderedFailure& failure : ledger->failures) {
    if (failure.callsToFail == 0 || !Matches(call, failure.name)) continue;
    // Every matching order counts this call towards the ones it lets pass, even when another order
    // fails it. Only one order can fail a call, though: of two that are both due, the second keeps
    // its turn for the next matching call.
    if (failure.callsToPass > 0) {
      --failure.callsToPass;
    } else if (result == S_OK) {
      --failure.callsToFail;
      result = failure.result;
    }
  }
  // The count goes on after the list is full, so the 1001st failure is counted but not listed.
  if (result != S_OK && ++ledger->failedCallCount <= kMaxFailedCalls) ledger->failedCalls.emplace_back(call);
  return result;
}

int CallCount(std::string_view name) { return Sum(LockLedger()->calls, name); }

std::vector<Call> RecordedCalls(std::string_view name) {
  // The lock ends with this statement, and the filtering runs on the copy.
  std::vector<Call> calls = LockRecords()->calls;
  std::erase_if(calls, [&](const Call& call) { return !Matches(call.name, name); });
  return calls;
}

// `nth` counts from 1: with `nth` 3 and `times` 2, two matching calls pass, the third and fourth
// fail, and later ones pass again. Orders that are used up are dropped here, which keeps the list
// short.
void FailCall(std::string_view name, HRESULT result, int nth, int times) {
  const auto ledger = LockLedger();
  std::erase_if(ledger->failures, [](const OrderedFailure& failure) { return failure.callsToFail == 0; });
  ledger->failures.push_back({std::string(name), result, nth - 1, times});
}

void StopFailing() { LockLedger()->failures.clear(); }

std::vector<std::string> FailedCalls() { return LockLedger()->failedCalls; }

int FailedCallCount() { return LockLedger()->failedCallCount; }

ScopedImmunity::ScopedImmunity() { LockLedger()->immuneThreads.insert(GetCurrentThreadId()); }

// `extract` takes out a single entry, where `erase` by key would also end the outer immunities of
// this thread. After a `Reset` there may be none left, which does no harm.
ScopedImmunity::~ScopedImmunity() { LockLedger()->immuneThreads.extract(GetCurrentThreadId()); }

// Returns E_INVALIDARG so that a caller can report and fail in one statement. Once the list is
// full, further reports are neither kept nor printed until `TakeMisuse` or `Reset` empties it.
HRESULT Misuse(std::string_view call, std::string_view what) {
  const auto ledger = LockLedger();
  if (ledger->misuse.size() < kMaxMisuse) {
    Print(ledger->misuse.emplace_back(std::string(call).append(": ").append(what)));
  }
  return E_INVALIDARG;
}

std::vector<std::string> TakeMisuse() { return std::exchange(LockLedger()->misuse, {}); }

void StopAtUnimplemented(std::string_view call) {
  Print(std::string(call).append(" is not implemented"));
  // Unlike abort and exit, this neither opens a dialog nor runs destructors under the other threads' feet.
  TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
  // Keeps this function from ever returning, which its callers rely on: `Unimplemented::Answer`
  // has no value to return.
  std::abort();
}

LiveObject::LiveObject(std::string_view kind) : m_kind(kind) {
  const auto ledger = LockLedger();
  m_generation = ledger->generation;
  ++CountOf(ledger->liveObjects, m_kind);
}

LiveObject::~LiveObject() {
  const auto ledger = LockLedger();
  // An object created before a `Reset` is no longer in the counts, and subtracting it would leave
  // its kind at -1.
  if (m_generation == ledger->generation) --CountOf(ledger->liveObjects, m_kind);
}

std::map<std::string, int> LiveObjects() {
  const auto ledger = LockLedger();
  std::map<std::string, int> objects(ledger->liveObjects.begin(), ledger->liveObjects.end());
  std::erase_if(objects, [](const auto& entry) { return entry.second == 0; });
  return objects;
}

int LiveObjectCount(std::string_view kind) { return Sum(LockLedger()->liveObjects, kind); }

bool WaitForNoLiveObjects(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The count is read before the clock, so a timeout of 0 still succeeds when nothing is alive.
  while (LiveObjectCount() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace zev::emulator
