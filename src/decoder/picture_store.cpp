#include "decoder/picture_store.h"

#include <utility>

#include "base/sync.h"

namespace zev {

// All that a returning surface touches. The lock is a leaf: nothing is called or released under it.
struct PictureStore::SharedTable {
  explicit SharedTable(size_t size) : table(size) {}

  ZEVCriticalSection lock;
  PictureTable table;
};

// Frees a record when its surface comes back, and then deletes itself. The engine cannot be that observer: a surface
// calls its observers outside any lock, so removing one does not stop a call that is already on its way.
class PictureStore::Lease final : public ZEVSurfaceObserver {
 public:
  Lease(std::shared_ptr<SharedTable> shared, size_t index) : m_shared(std::move(shared)), m_index(index) {}

  void ZEV_CALL OnSurfaceReleased(ZEVSurface* /*pSurface*/) override {
    const std::unique_ptr<Lease> self(this);
    ZEVLock lock(&m_shared->lock);
    m_shared->table.Free(m_index);
  }

 private:
  std::shared_ptr<SharedTable> m_shared;
  size_t m_index;
};

PictureStore::PictureStore(size_t size) : m_shared(std::make_shared<SharedTable>(size)), m_slots(size) {}

PictureStore::~PictureStore() = default;

// The surface of a picture that was never handed out goes back to the pool once the change has freed its record: no
// consumer will return it. It is let go outside the lock, for an allocator of the caller's may take its own locks.
template <typename TableChange>
void PictureStore::Change(TableChange change) {
  std::vector<Slot> unshown;  // made before the lock, so gone after it
  ZEVLock lock(&m_shared->lock);
  change(m_shared->table);
  for (size_t index = 0; index < m_slots.size(); ++index) {
    if (m_slots[index].decoded.pSurface != nullptr && m_shared->table.IsFree(index)) {
      unshown.push_back(std::exchange(m_slots[index], {}));
    }
  }
}

bool PictureStore::HasRoom(int32_t viewId) const {
  ZEVLock lock(&m_shared->lock);
  return m_shared->table.HasRoom(viewId);
}

bool PictureStore::HasReady() const {
  ZEVLock lock(&m_shared->lock);
  return m_shared->table.HasReady();
}

std::optional<size_t> PictureStore::FindRecord(const dxva::Picture& picture) const {
  ZEVLock lock(&m_shared->lock);
  return m_shared->table.FindRecord(picture);
}

std::optional<size_t> PictureStore::FindFree(size_t besides) const {
  ZEVLock lock(&m_shared->lock);
  return m_shared->table.FindFree(besides);
}

void PictureStore::Store(size_t index, DecodedPicture decoded) {
  m_slots[index] = {std::move(decoded), std::make_unique<Lease>(m_shared, index)};
  Change([&](PictureTable& table) { table.Store(index, m_slots[index].decoded.picture); });
}

void PictureStore::Abandon(size_t index, const dxva::Picture& picture) {
  m_slots[index] = {};
  Change([&](PictureTable& table) { table.Abandon(index, picture); });
}

void PictureStore::Drain() {
  Change([](PictureTable& table) { table.Drain(); });
}

void PictureStore::EndSequence() {
  Change([](PictureTable& table) { table.EndSequence(); });
}

void PictureStore::Flush() {
  for (Slot& slot : m_slots) slot = {};
  ZEVLock lock(&m_shared->lock);
  m_shared->table.Flush();
}

void PictureStore::HoldForReference(std::span<const int32_t> indices) {
  Change([&](PictureTable& table) { table.HoldForReference(indices); });
}

ZEVSurfacePtr PictureStore::FirstFieldAt(size_t index) const {
  ZEVLock lock(&m_shared->lock);
  return m_shared->table.IsDecoding(index) ? m_slots[index].decoded.pSurface : nullptr;
}

std::optional<DecodedPicture> PictureStore::TakeNext(PictureTable::Threshold threshold, bool draining) {
  Slot slot;
  {
    ZEVLock lock(&m_shared->lock);
    const std::optional<size_t> index = m_shared->table.TakeNext(threshold, draining);
    if (!index) return std::nullopt;
    slot = std::exchange(m_slots[*index], {});
    slot.decoded.picture = m_shared->table.PictureAt(*index);
  }
  slot.decoded.pSurface->AddObserver(slot.lease.release());
  return std::move(slot.decoded);
}

}  // namespace zev
