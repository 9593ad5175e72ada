// What a Direct3D 9 and a Direct3D 11 device have in common: an adapter, a queue of copies, and a way to be removed.
// For any thread.
#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "emulator/control.h"
#include "emulator/core/guarded.h"
#include "emulator/core/object.h"
#include "emulator/core/storage.h"
#include "emulator/ledger.h"

namespace zev::emulator {

class Gpu {
 public:
  Gpu(Adapter adapter, HRESULT removedResult);
  virtual ~Gpu();
  Gpu(const Gpu&) = delete;
  Gpu& operator=(const Gpu&) = delete;

  [[nodiscard]] const Adapter& Hardware() const { return m_adapter; }

  void Remove() { m_removed = true; }
  [[nodiscard]] HRESULT RemovalStatus() const;

  // `Enter` for a call that a removed device refuses.
  [[nodiscard]] HRESULT EnterWork(std::string_view call, Arguments arguments = {}) const;

  // Copies at once unless completion is deferred. A removed device drops the copy.
  void QueueCopy(Region destination, Region source);
  void FinishCopies();

 private:
  struct Copy {
    Region destination;
    Region source;
  };

  Adapter m_adapter;
  HRESULT m_removedResult;
  uint32_t m_removalEpoch;
  std::atomic<bool> m_removed = false;
  Guarded<std::vector<Copy>> m_copies;
};

// Something that a device has created, and that keeps the device alive.
class GpuChild {
 public:
  explicit GpuChild(Gpu& gpu) : m_pDevice(dynamic_cast<AnyObject&>(gpu).Identity()), m_gpu(gpu) {}

  [[nodiscard]] Gpu& Owner() const { return m_gpu; }

 private:
  ComPtr<IUnknown> m_pDevice;
  Gpu& m_gpu;
};

// The object behind a call's argument, or null and a report of misuse when it is not a live child of `gpu`.
template <std::derived_from<GpuChild> T>
T* ResolveChild(std::string_view call, const Gpu& gpu, IUnknown* unknown) {
  T* child = Resolve<T>(unknown);
  if (child != nullptr && &child->Owner() == &gpu) return child;
  Misuse(call, child != nullptr ? "an object of another device" : "a null, dead or foreign object");
  return nullptr;
}

// The state of an event query.
class Fence : public GpuChild {
 public:
  using GpuChild::GpuChild;

  void Arm();

  // S_FALSE until the work queued so far is done; then `data`, if given, gets a BOOL that is TRUE.
  HRESULT Poll(std::string_view call, void* data, uint32_t size, uint32_t flags);

 private:
  static constexpr int kNotIssued = -1;

  std::atomic<int> m_pollsLeft = kNotIssued;
};

}  // namespace zev::emulator
