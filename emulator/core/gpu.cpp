/*
 * Holds back the copies of a device until something needs their result, and imitates the loss of a
 * device. A copy enters the queue and runs at once, or waits until a fence, a lock or the end of
 * the device finishes the queue. Removal is a state that is asked for, by a flag of the device or
 * by a global epoch that has moved on, and a removed device drops its queue instead of running it.
 */
#include "emulator/core/gpu.h"

#include <utility>

#include "emulator/core/settings.h"

namespace zev::emulator {
namespace {

// Every device created in an earlier epoch is removed.
std::atomic<uint32_t> g_removalEpoch = 0;

}  // namespace

Gpu::Gpu(Adapter adapter, HRESULT removedResult)
    : m_adapter(std::move(adapter)), m_removedResult(removedResult), m_removalEpoch(g_removalEpoch) {}

Gpu::~Gpu() { FinishCopies(); }

HRESULT Gpu::RemovalStatus() const { return m_removed || m_removalEpoch != g_removalEpoch ? m_removedResult : S_OK; }

// `Enter` comes first, so a call on a removed device is still counted, and a failure ordered for
// it takes precedence over the removal.
HRESULT Gpu::EnterWork(std::string_view call, Arguments arguments) const {
  ZEV_RETURN_IF_FAILED(Enter(call, arguments));
  return RemovalStatus();
}

void Gpu::QueueCopy(Region destination, Region source) {
  m_copies.Lock()->push_back({std::move(destination), std::move(source)});
  if (const int polls = LockSettings()->deferredPolls; polls == 0) FinishCopies();
}

void Gpu::FinishCopies() {
  // The lock is held while the pixels are copied, so a second thread that calls this returns only
  // when the copies are really done.
  const auto copies = m_copies.Lock();
  if (SUCCEEDED(RemovalStatus())) {
    for (const Copy& copy : *copies) CopyPixels(copy.destination, copy.source);
  }
  copies->clear();
}

void Fence::Arm() { m_pollsLeft = LockSettings()->deferredPolls; }

HRESULT Fence::Poll(std::string_view call, void* data, uint32_t size, uint32_t flags) {
  ZEV_RETURN_IF_FAILED(Owner().EnterWork(call, {{"flags", flags}}));
  if (m_pollsLeft == kNotIssued) return Misuse(call, "the query was never issued");
  if (size != (data != nullptr ? sizeof(BOOL) : 0)) return Misuse(call, "the result of an event is one BOOL");
  // With `deferredPolls` at 2 when the fence is armed, two polls return S_FALSE and the third
  // finishes the copies. Setting it to 0 in the meantime ends the waiting at the next poll.
  if (const bool deferring = LockSettings()->deferredPolls != 0; deferring && m_pollsLeft > 0) {
    --m_pollsLeft;
    return S_FALSE;
  }
  Owner().FinishCopies();
  // Asked again because a removal since the start of the call may have dropped the copies, and the
  // event must not be reported as done then.
  ZEV_RETURN_IF_FAILED(Owner().RemovalStatus());
  if (data != nullptr) *static_cast<BOOL*>(data) = TRUE;
  return S_OK;
}

std::optional<Adapter> AdapterOf(IUnknown* device) {
  const Gpu* gpu = Resolve<Gpu>(device);
  return gpu != nullptr ? std::optional(gpu->Hardware()) : std::nullopt;
}

void RemoveDevice(IUnknown* device) {
  if (Gpu* gpu = Resolve<Gpu>(device)) {
    gpu->Remove();
  } else {
    Misuse("RemoveDevice", "not a device of the emulated driver");
  }
}

void RemoveAllDevices() { ++g_removalEpoch; }

}  // namespace zev::emulator
