/*
 * Keeps one table, guarded by one mutex, from a run-time handle to the object behind it. An entry
 * pairs a weak pointer, used for lookup, with a stack of strong ones whose size is the
 * application's reference count: Publish pushes one, RetainObject publishes again and
 * ReleaseObject pops one. An object outlives an empty stack while another object holds it.
 * Destructors call the run-time, so a pointer that may be the last is dropped after the table's
 * lock is released.
 */
#include "emulator/opencl/objects.h"

#include <algorithm>
#include <map>
#include <utility>

namespace zev::emulator {
namespace {

struct Entry {
  std::weak_ptr<CLObject> object;                     // expired once it is dead, until the handle is used again
  std::vector<std::shared_ptr<CLObject>> references;  // the application's
};

struct Table {
  std::mutex lock;
  std::map<const void*, Entry> entries;
};

// Never destroyed: what a test leaked is reported by the ledger, not released under the loader's lock.
Table& Objects() {
  static Table& table = *std::make_unique<Table>().release();
  return table;
}

}  // namespace

cl_int CLContext::CheckDevices(std::span<const cl_device_id> named) const {
  const auto isOurs = [this](cl_device_id device) { return std::ranges::count(devices, device) != 0; };
  return std::ranges::all_of(named, isOurs) ? CL_SUCCESS : CL_INVALID_DEVICE;
}

void Publish(std::shared_ptr<CLObject> object) {
  const std::lock_guard lock(Objects().lock);
  Entry& entry = Objects().entries[object->Key()];
  // Replaces the expired pointer when the run-time gives a dead object's handle to a new one; a
  // retain just writes the same object again.
  entry.object = object;
  entry.references.push_back(std::move(object));
}

bool IsShared(const CLContext& context, IUnknown* pSurface, uint32_t slice) {
  std::vector<std::weak_ptr<CLObject>> objects;
  {
    const std::lock_guard lock(Objects().lock);
    for (const auto& [handle, entry] : Objects().entries) objects.push_back(entry.object);
  }
  return std::ranges::any_of(objects, [&](const std::weak_ptr<CLObject>& object) {  // each may die here
    const auto memory = std::dynamic_pointer_cast<CLMemory>(object.lock());
    return memory && memory->context.get() == &context && memory->surface.Get() == pSurface && memory->slice == slice;
  });
}

std::shared_ptr<CLObject> PeekObject(const void* pHandle) {
  const std::lock_guard lock(Objects().lock);
  const auto found = Objects().entries.find(pHandle);
  return found != Objects().entries.end() ? found->second.object.lock() : nullptr;
}

std::shared_ptr<CLObject> FindObject(std::string_view call, const void* pHandle) {
  std::shared_ptr<CLObject> object = PeekObject(pHandle);
  if (!object && pHandle) Misuse(call, "the object is dead, or belongs to the other library");
  return object;
}

cl_int RetainObject(std::string_view call, const void* pHandle, cl_int invalidStatus) {
  ZEV_RETURN_IF_FAILED(EnterCL(call));
  std::shared_ptr<CLObject> object = FindObject(call, pHandle);
  if (!object) return invalidStatus;
  Publish(std::move(object));
  return CL_SUCCESS;
}

cl_int ReleaseObject(std::string_view call, const void* pHandle, cl_int invalidStatus) {
  Note(call);
  const std::shared_ptr<CLObject> object = FindObject(call, pHandle);  // dies, if it does, outside the lock
  if (!object) return invalidStatus;
  const std::lock_guard lock(Objects().lock);
  auto& references = Objects().entries[pHandle].references;
  // A live object can have no references left: a context released by the application but still
  // held by its queue is found above, and one more release ends here.
  if (references.empty()) {
    Misuse(call, "released more often than retained");
    return invalidStatus;
  }
  references.pop_back();
  return CL_SUCCESS;
}

cl_int Enqueued(cl_command_queue queueHandle, cl_int status, const cl_event* pEvent, bool blocking) {
  if (status != CL_SUCCESS) return status;
  if (pEvent) {
    const auto event = std::make_shared<CLEvent>(*pEvent);
    if (const auto queue = std::dynamic_pointer_cast<CLQueue>(PeekObject(queueHandle))) {
      event->queue = queue;
      event->flushesBefore = queue->flushes;
    }
    Publish(event);
  }
  // Must follow the event's snapshot. With flushes at 3 the event records 3 and the count becomes
  // 4, so the event of a blocking command no longer awaits a flush.
  if (blocking) Flush(queueHandle);
  return status;
}

void Flush(cl_command_queue queueHandle) {
  if (const auto queue = std::dynamic_pointer_cast<CLQueue>(PeekObject(queueHandle))) ++queue->flushes;
}

bool CLEvent::AwaitsFlush() const {
  const std::shared_ptr<CLQueue> owner = queue.lock();  // the release of a queue flushes it
  return owner && owner->flushes == flushesBefore;
}

}  // namespace zev::emulator
