// The region copies that every pair of memory types must get right, and a model of what each has to do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "zev/context.h"
#include "zev/types.h"

namespace zev::test {

// The memory of one plane, which a test reaches without the code under test.
struct PlaneMemory {
  uint8_t* data;
  size_t pitch;
};

// A surface's pixels: for each plane its rows, as wide as they are allocated.
using Picture = std::vector<std::vector<std::vector<uint8_t>>>;

// Makes surfaces of one kind, and reaches their pixels behind the framework's back.
class SurfaceSource {
 public:
  using Visitor = std::function<void(const std::vector<PlaneMemory>&)>;

  // Without a context it makes one of its own.
  SurfaceSource(ZEV_MEMORY_TYPE type, ZEVContextEx* pContext);
  virtual ~SurfaceSource() = default;

  ZEV_MEMORY_TYPE Type() const { return m_type; }
  ZEVContextEx* Context() const { return m_pContext; }
  ZEVDevice* Device() const { return m_pContext->GetDevice(m_type); }

  virtual ZEVSurfaceExPtr Make(ZEV_SURFACE_FORMAT format, ZEVSize size);
  ZEVSurfaceExPtr Attach(void* pNative, ZEVSurfaceObserver* pObserver = nullptr);

  // Fills the whole allocation with bytes that depend on the seed and have no period.
  Picture Fill(ZEVSurfaceEx* pSurface, uint32_t seed);
  Picture Read(ZEVSurfaceEx* pSurface);

 private:
  // What the visitor writes must be in the surface afterwards.
  virtual void VisitNative(void* pNative, const Visitor& visitor) = 0;

  void ForEachRow(ZEVSurfaceEx* pSurface, const std::function<void(size_t plane, uint8_t* row, size_t bytes)>& action);

  const ZEV_MEMORY_TYPE m_type;
  ZEVContextExPtr m_pContext;
};

// The bytes of a rectangle of the picture, whose values must be even for NV12.
Picture Cut(const Picture& picture, ZEV_SURFACE_FORMAT format, ZEVPoint origin, ZEVSize size);

testing::AssertionResult SamePixels(const Picture& expected, const Picture& actual);

// Runs every case of the table from one kind of surface to another.
void ExpectCopiesArriveExactly(SurfaceSource& from, SurfaceSource& to, ZEV_SURFACE_FORMAT format);

}  // namespace zev::test
