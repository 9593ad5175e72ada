// The native surfaces that a Direct3D device has allocated: those in use, and those that wait to be used again. Any
// thread. No surface is destroyed under the pool's lock, since that calls into the driver.
#pragma once

#include <unknwn.h>

#include <cstdint>
#include <list>

#include "base/com_ptr.h"
#include "base/sync.h"

namespace zev {

class SurfacePool {
 public:
  // Surfaces of one shape can stand in for each other.
  struct Shape {
    uint32_t width;
    uint32_t height;
    uint32_t format;  // a D3DFORMAT or DXGI_FORMAT

    bool operator==(const Shape&) const = default;
  };

  // Puts the oldest free surface of that shape to use, or answers null. The reference stays with the pool.
  IUnknown* Take(const Shape& shape) noexcept;

  // Adds a new surface as in use.
  void Add(const Shape& shape, IUnknown* pSurface);

  // Frees a surface in use (any other is left alone), then destroys the oldest free one if there are too many.
  void GiveBack(IUnknown* pSurface, uint32_t freeLimit) noexcept;

  // For a change of the native device: destroys the free surfaces now, and those in use when they come back.
  void Retire() noexcept;

  size_t GetFreeCount() noexcept;

 private:
  struct Entry {
    Shape shape;
    ComPtr<IUnknown> pSurface;
    bool retired = false;
  };

  // Entries move between lists by splicing, so that giving one back allocates nothing and cannot fail.
  ZEVCriticalSection m_PoolSync;
  std::list<Entry> m_UsedSurfaces;
  std::list<Entry> m_FreeSurfaces;  // oldest first
};

}  // namespace zev
