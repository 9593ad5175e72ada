/*
 * Recognizes the emulator's own objects behind interface pointers, and delays the freeing of dead
 * ones. Their memory waits in a ring of 512 graves, where the stubs left in it can still report
 * late calls.
 */
#include "emulator/core/object.h"

#include "emulator/control.h"
#include "emulator/core/guarded.h"

namespace zev::emulator {
namespace {

// Frees raw memory only, because `Destroy` has already run the destructor.
struct FreeMemory {
  void operator()(void* memory) const { ::operator delete(memory); }
};

struct Graveyard {
  std::array<std::unique_ptr<void, FreeMemory>, 512> graves;
  size_t next = 0;
};

auto LockGraveyard() {
  static Guarded<Graveyard> guarded;
  return guarded.Lock();
}

}  // namespace

AnyObject* AnyObject::Behind(IUnknown* unknown) {
  void* object = nullptr;
  if (unknown == nullptr || FAILED(unknown->QueryInterface(kIID, &object))) return nullptr;
  return static_cast<AnyObject*>(object);
}

void AnyObject::Quarantine(void* memory) {
  const auto graveyard = LockGraveyard();
  // Frees whatever lay in this slot: the 513th burial frees the memory of the first.
  graveyard->graves[graveyard->next].reset(memory);
  graveyard->next = (graveyard->next + 1) % graveyard->graves.size();
}

void FreeDeadObjects() { *LockGraveyard() = {}; }

}  // namespace zev::emulator
