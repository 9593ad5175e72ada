#include "emulator/core/object.h"

#include "emulator/core/guarded.h"

namespace zev::emulator {
namespace {

struct FreeMemory {
  void operator()(void* memory) const { ::operator delete(memory); }
};

struct Graveyard {
  std::array<std::unique_ptr<void, FreeMemory>, 512> graves;
  size_t next = 0;
};

}  // namespace

AnyObject* AnyObject::Behind(IUnknown* unknown) {
  void* object = nullptr;
  if (unknown == nullptr || FAILED(unknown->QueryInterface(kIID, &object))) return nullptr;
  return static_cast<AnyObject*>(object);
}

void AnyObject::Quarantine(void* memory) {
  static Guarded<Graveyard> guarded;
  const auto graveyard = guarded.Lock();
  graveyard->graves[graveyard->next].reset(memory);
  graveyard->next = (graveyard->next + 1) % graveyard->graves.size();
}

}  // namespace zev::emulator
