/*
 * Moves surfaces between a used and a free list under one lock, matching them by shape when taken
 * and by pointer when returned.
 */
#include "devices/d3d/surface_pool.h"

#include <algorithm>

namespace zev {

IUnknown* SurfacePool::Take(const Shape& shape) noexcept {
  const ZEVLock lock(&m_PoolSync);
  const auto entry = std::ranges::find(m_FreeSurfaces, shape, &Entry::shape);
  if (entry == m_FreeSurfaces.end()) return nullptr;
  m_UsedSurfaces.splice(m_UsedSurfaces.end(), m_FreeSurfaces, entry);
  // Splicing moves the node itself, so the iterator is still valid here.
  return entry->pSurface.Get();
}

void SurfacePool::Add(const Shape& shape, IUnknown* pSurface) {
  const ZEVLock lock(&m_PoolSync);
  m_UsedSurfaces.push_back({shape, pSurface});
}

void SurfacePool::GiveBack(IUnknown* pSurface, uint32_t freeLimit) noexcept {
  // Locals die in reverse order, so the lock is released before these surfaces are.
  std::list<Entry> evicted;  // outlives the lock
  const ZEVLock lock(&m_PoolSync);

  const auto entry =
      std::ranges::find_if(m_UsedSurfaces, [&](const Entry& used) { return used.pSurface.Get() == pSurface; });
  if (entry != m_UsedSurfaces.end()) {
    std::list<Entry>& home = entry->retired ? evicted : m_FreeSurfaces;
    home.splice(home.end(), m_UsedSurfaces, entry);
  }
  // At most one surface goes per call, the oldest. With a limit of 0 that is the one just
  // returned, if the free list was empty.
  if (m_FreeSurfaces.size() > freeLimit) evicted.splice(evicted.end(), m_FreeSurfaces, m_FreeSurfaces.begin());
}

void SurfacePool::Retire() noexcept {
  std::list<Entry> evicted;  // outlives the lock
  const ZEVLock lock(&m_PoolSync);
  evicted.swap(m_FreeSurfaces);
  for (Entry& entry : m_UsedSurfaces) entry.retired = true;
}

size_t SurfacePool::GetFreeCount() noexcept {
  const ZEVLock lock(&m_PoolSync);
  return m_FreeSurfaces.size();
}

}  // namespace zev
