// Pictures for tests: known pixels that go into a surface of any memory type, and come out of it again.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "support/files.h"
#include "zev/context.h"

namespace zev::test {

// The planes' rows without padding, as a raw video file has them. A 4:2:0 picture of odd size is rounded up to even.
struct Picture {
  ZEV_SURFACE_FORMAT format = ZEV_SURFACE_UNKNOWN;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Bytes> planes;

  // The rectangle as a picture of its own, and the reverse. Odd 4:2:0 origins round up, as they do in a surface.
  Picture Cut(int32_t x, int32_t y, int32_t cutWidth, int32_t cutHeight) const;
  void Paste(const Picture& part, int32_t x, int32_t y);

  // All planes, one after the other.
  Bytes Joined() const;

  bool operator==(const Picture&) const = default;
};
void PrintTo(const Picture& picture, std::ostream* pStream);

// Noise: no shifted part of it, and no picture of another seed, is equal to it.
Picture PatternPicture(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, uint32_t seed);

// These fail the case when the framework does.
ZEVContextExPtr MakeContext();
ZEVSurfaceExPtr MakeSurface(ZEVContext* pContext, ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width,
                            int32_t height);

// The visible rectangle, through the device's host mapping: neither depends on the surface's own copies. FillSurface
// answers the pattern that it wrote.
void WriteSurface(ZEVSurface* pSurface, const Picture& picture);
Picture FillSurface(ZEVSurface* pSurface, uint32_t seed);
Picture ReadSurface(ZEVSurface* pSurface);

// Counts how often a surface let go of its memory.
struct CountingSurfaceObserver : ZEVSurfaceObserver {
  void ZEV_CALL OnSurfaceReleased(ZEVSurface* /*pSurface*/) override { ++calls; }

  int calls = 0;
};

}  // namespace zev::test
