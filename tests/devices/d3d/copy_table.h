// The region copies that every pair of memory types must get right.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/surfaces.h"
#include "zev/context.h"
#include "zev/types.h"

namespace zev::test {

// The memory of one plane, which a test reaches without the code under test.
struct PlaneMemory {
  uint8_t* data;
  size_t pitch;
};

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

  // Both take the whole allocation, whatever the crop. Fill answers the pattern that it wrote.
  Picture Fill(ZEVSurfaceEx* pSurface, uint32_t seed);
  Picture Read(ZEVSurfaceEx* pSurface);
  Picture ReadVisible(ZEVSurfaceEx* pSurface);

 protected:
  // The pixels of plane 0 that each row has. A device may allocate more than its record says.
  virtual int32_t AllocatedWidth(ZEVSurfaceEx* pSurface);

 private:
  // What the visitor writes must be in the surface afterwards.
  virtual void VisitNative(void* pNative, const Visitor& visitor) = 0;

  void Transfer(ZEVSurfaceEx* pSurface, Picture* pPicture, bool write);
  Picture PatternOfAllocation(ZEVSurfaceEx* pSurface, uint32_t seed);

  const ZEV_MEMORY_TYPE m_type;
  const ZEVContextExPtr m_pContext;
};

// Unlike ==, says where the first difference is.
testing::AssertionResult SamePixels(const Picture& expected, const Picture& actual);

// Runs every case of the table from one kind of surface to another.
void ExpectCopiesArriveExactly(SurfaceSource& from, SurfaceSource& to, ZEV_SURFACE_FORMAT format);

}  // namespace zev::test
