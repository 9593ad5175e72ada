// A picture of up to four planes on one memory type. Threads: as for every data object.
#pragma once

#include "zev/data.h"
#include "zev/frame_type.h"
#include "zev/plane.h"
#include "zev/surface_data.h"
#include "zev/surface_format.h"

namespace zev {

class ZEVSurface;

class ZEVSurfaceObserver {
 public:
  // The surface is about to let go of its memory: at its last release, or at a Convert that copies it. Called once, on
  // the thread that causes it, while the planes still describe that memory; the observer is then removed.
  virtual void ZEV_CALL OnSurfaceReleased(ZEVSurface* pSurface) = 0;
  virtual ~ZEVSurfaceObserver() = default;
};

class ZEVSurface : public virtual ZEVData {
 public:
  static constexpr GUID kIID = {0x3075DBE3, 0x8718, 0x4CFA, {0x86, 0xFB, 0x21, 0x14, 0xC0, 0xA5, 0xA4, 0x51}};

  virtual ZEV_SURFACE_FORMAT ZEV_CALL GetFormat() = 0;
  virtual int32_t ZEV_CALL GetPlanesCount() = 0;

  // Neither adds a reference. An index outside 0 to 3 answers null; a type that the format lacks answers plane 0.
  virtual ZEVPlane* ZEV_CALL GetPlaneAt(int32_t index) = 0;
  virtual ZEVPlane* ZEV_CALL GetPlane(ZEV_PLANE_TYPE type) = 0;

  virtual ZEV_FRAME_TYPE ZEV_CALL GetFrameType() = 0;
  virtual void ZEV_CALL SetFrameType(ZEV_FRAME_TYPE type) = 0;

  // Sets the visible rectangle, in pixels of plane 0, anywhere inside the allocation.
  virtual ZEV_RESULT ZEV_CALL SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

  virtual void ZEV_CALL AddObserver(ZEVSurfaceObserver* pObserver) = 0;
  virtual void ZEV_CALL RemoveObserver(ZEVSurfaceObserver* pObserver) = 0;
  using ZEVPropertyStorage::AddObserver;
  using ZEVPropertyStorage::RemoveObserver;
};

class ZEVSurfaceEx : public virtual ZEVSurface {
 public:
  static constexpr GUID kIID = {0x0B242AF9, 0x22A9, 0x478C, {0x8B, 0x3C, 0xA0, 0xD6, 0x81, 0x52, 0x54, 0x31}};

  // Copies into a surface of the same format on any memory type. Coordinates count from each surface's crop origin; a
  // width or height of 0 stands for the destination's visible one.
  virtual ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurface* pDst, int32_t dstX, int32_t dstY, int32_t srcX,
                                                int32_t srcY, int32_t width, int32_t height) = 0;

  // Reads the first byte of each component of a pixel, counted from the crop origin. `*pSize` is the capacity of both
  // arrays on entry and the number of components on return.
  virtual ZEV_RESULT ZEV_CALL GetPixel(int32_t x, int32_t y, uint32_t* pComponentValues, int32_t* pComponentIDs,
                                       uint32_t* pSize) = 0;

  // Moves the surface to that memory type without a copy; ZEV_NOT_SUPPORTED or ZEV_SURFACE_MUST_BE_SHARED when that
  // device cannot open it.
  virtual ZEV_RESULT ZEV_CALL Interop(ZEV_MEMORY_TYPE type) = 0;

  virtual ZEVSurfaceData* ZEV_CALL GetSurfaceData() = 0;
};

using ZEVSurfacePtr = ZEVInterfacePtr_T<ZEVSurface>;
using ZEVSurfaceExPtr = ZEVInterfacePtr_T<ZEVSurfaceEx>;

}  // namespace zev
