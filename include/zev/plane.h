// One image plane of a surface. It is valid only while its surface exists, and used by that surface's owner.
#pragma once

#include "zev/interface.h"
#include "zev/surface_format.h"

namespace zev {

class ZEVPlane : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xBEDE1AA6, 0xD8FA, 0x4625, {0x94, 0x65, 0x6C, 0x82, 0xC4, 0x37, 0x71, 0x2E}};

  virtual ZEV_PLANE_TYPE ZEV_CALL GetType() = 0;

  // For host memory, the plane's first pixel, whatever the crop.
  virtual void* ZEV_CALL GetNative() = 0;
  virtual int32_t ZEV_CALL GetPixelSizeInBytes() = 0;

  // The visible rectangle, in this plane's own pixels.
  virtual int32_t ZEV_CALL GetOffsetX() = 0;
  virtual int32_t ZEV_CALL GetOffsetY() = 0;
  virtual int32_t ZEV_CALL GetWidth() = 0;
  virtual int32_t ZEV_CALL GetHeight() = 0;

  // The allocation: bytes from one row to the next, and rows.
  virtual int32_t ZEV_CALL GetHPitch() = 0;
  virtual int32_t ZEV_CALL GetVPitch() = 0;
};

class ZEVPlaneEx : public virtual ZEVPlane {
 public:
  static constexpr GUID kIID = {0x037FBEA1, 0xA9B0, 0x4FEE, {0x9F, 0x8B, 0x49, 0x75, 0xEA, 0xD4, 0x9D, 0x00}};

  // The pitch as the device gave it: 0 for Direct3D planes.
  virtual int32_t ZEV_CALL GetPitch() = 0;
  virtual ZEV_RESULT ZEV_CALL SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual int32_t ZEV_CALL GetExtra() = 0;
};

using ZEVPlanePtr = ZEVInterfacePtr_T<ZEVPlane>;
using ZEVPlaneExPtr = ZEVInterfacePtr_T<ZEVPlaneEx>;

}  // namespace zev
