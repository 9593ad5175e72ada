/*
 * Controls who may touch the pixels of a resource, which lie in storage that several resources can
 * share. The lock of a slice is therefore kept in the storage, as the address of the resource that
 * holds it. Copies are checked when they are called for and then queued on the device, and locking
 * a slice finishes that queue first, so that the holder sees current pixels.
 */
#include "emulator/core/resource.h"

#include <algorithm>
#include <utility>

namespace zev::emulator {

Resource::Resource(Gpu& gpu, std::shared_ptr<Storage> storage) : GpuChild(gpu), m_pStorage(std::move(storage)) {}

Resource::~Resource() {
  for (uint32_t slice = 0; slice < Shape().slices; ++slice) {
    const void* locker = this;
    // Succeeds only for a slice that this very resource has locked. The lock is given back as well
    // as reported, since the storage may live on in another resource, whose own locks stay
    // untouched.
    if (m_pStorage->Locker(slice).compare_exchange_strong(locker, nullptr)) {
      Misuse("Release", "the last reference to a resource that is still locked");
    }
  }
}

// Right and bottom edges are exclusive, so columns 0 to 2 and 2 to 4 only touch and do not
// overlap.
bool Overlap(const RECT& one, const RECT& other) {
  return one.left < other.right && other.left < one.right && one.top < other.bottom && other.top < one.bottom;
}

RECT Resource::Bounds() const { return {0, 0, static_cast<LONG>(Shape().width), static_cast<LONG>(Shape().height)}; }

bool Resource::HasSizeOf(const Resource& other) const {
  return Shape().width == other.Shape().width && Shape().height == other.Shape().height &&
         Shape().slices == other.Shape().slices;
}

HRESULT Resource::LockSlice(std::string_view call, uint32_t slice) {
  if (slice >= Shape().slices) return Misuse(call, "no such subresource");
  Owner().FinishCopies();
  // Asked only now: a device removed during the wait has dropped the copies, and the pixels are stale.
  ZEV_RETURN_IF_FAILED(Owner().RemovalStatus());
  const void* locker = nullptr;
  // Test and set are one atomic step, so of two threads only one gets the slice. A second lock by
  // the same resource is refused too.
  if (!m_pStorage->Locker(slice).compare_exchange_strong(locker, this)) return Misuse(call, "already locked");
  return S_OK;
}

HRESULT Resource::UnlockSlice(std::string_view call, uint32_t slice) {
  if (slice >= Shape().slices) return Misuse(call, "no such subresource");
  // Expecting `this` means that a lock taken through another resource on the same storage cannot
  // be undone here; it counts as not locked.
  const void* locker = this;
  if (!m_pStorage->Locker(slice).compare_exchange_strong(locker, nullptr)) return Misuse(call, "not locked");
  return S_OK;
}

HRESULT Resource::CheckAccess(std::string_view call, uint32_t slice, const RECT& rect) const {
  if (slice >= Shape().slices) return Misuse(call, "no such subresource");
  const RECT bounds = Bounds();
  // For a surface of 64x64, {0, 0, 64, 64} passes, {0, 0, 65, 64} is out of bounds and {8, 8, 8,
  // 16} is empty.
  if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
      rect.right > bounds.right || rect.bottom > bounds.bottom) {
    return Misuse(call, "a region that is empty or out of bounds");
  }
  if (m_pStorage->Locker(slice) != nullptr) return Misuse(call, "a resource that is locked");
  return S_OK;
}

HRESULT Resource::CopyFrom(std::string_view call, uint32_t slice, const RECT& rect, const Resource& source,
                           uint32_t sourceSlice, const RECT& sourceRect, OneSubresource oneSubresource) const {
  ZEV_RETURN_IF_FAILED(source.CheckAccess(call, sourceSlice, sourceRect));
  ZEV_RETURN_IF_FAILED(CheckAccess(call, slice, rect));
  // Compares the storage and not the resources, so two resources on the same pixels are caught as
  // well. With `Refused` even separate regions of one slice are rejected; otherwise only
  // overlapping ones are.
  if (m_pStorage == source.m_pStorage && slice == sourceSlice &&
      (oneSubresource == OneSubresource::Refused || Overlap(rect, sourceRect))) {
    return Misuse(call, "a copy within one subresource");
  }
  Owner().QueueCopy({m_pStorage, slice, rect}, {source.m_pStorage, sourceSlice, sourceRect});
  return S_OK;
}

void Resource::WritePrivateData(const GUID& key, const void* data, uint32_t size) {
  const auto entries = m_privateData.Lock();
  // The old entry goes first, so a key occurs once at most. Null data thus just deletes the key,
  // while a size of 0 with a valid pointer stores an empty entry.
  std::erase_if(*entries, [&](const PrivateData& entry) { return entry.key == key; });
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes != nullptr) entries->push_back({key, {bytes, bytes + size}});
}

HRESULT Resource::ReadPrivateData(const GUID& key, void* data, uint32_t& size, PrivateDataErrors errors) {
  const auto entries = m_privateData.Lock();
  const auto entry = std::ranges::find_if(*entries, [&](const PrivateData& other) { return other.key == key; });
  // `size` comes in as the room at `data` and goes out as the size of the entry, or 0 if there is
  // none. With 16 bytes stored and room for 8, the caller gets `moreData`, a `size` of 16 and no
  // bytes; with null data it gets S_OK and the 16.
  const uint32_t room = std::exchange(size, entry != entries->end() ? static_cast<uint32_t>(entry->bytes.size()) : 0);
  if (entry == entries->end()) return errors.notFound;
  if (data == nullptr) return S_OK;
  if (room < size) return errors.moreData;
  std::ranges::copy(entry->bytes, static_cast<uint8_t*>(data));
  return S_OK;
}

std::optional<SurfaceMemory> MemoryOf(IUnknown* surface, uint32_t slice) {
  const Resource* resource = Resolve<Resource>(surface);
  if (resource == nullptr || slice >= resource->Shape().slices) return std::nullopt;
  const Format& format = *resource->Shape().format;
  return SurfaceMemory{resource->Memory()->Planes(slice), resource->Memory(), format.d3d9, format.dxgi};
}

}  // namespace zev::emulator
