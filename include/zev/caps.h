// What a decoder can do on the hardware at hand. Query the component for ZEVComponentCapsPrivate, call InitCaps, then
// read the answers through ZEVDecoderCaps. Calls are serialised with the component's own.
#pragma once

#include "zev/interface.h"
#include "zev/memory_type.h"
#include "zev/surface_format.h"

namespace zev {

enum ZEV_ACCELERATION_TYPE : int32_t {
  ZEV_ACCEL_NOT_SUPPORTED = -1,  // also before the probe
  ZEV_ACCEL_HARDWARE = 0,
};

// One side, input or output, of a component. Every out pointer may be null. "Native" means without a conversion.
class ZEVIOCaps : public virtual ZEVInterface {
 public:
  virtual void ZEV_CALL GetWidthRange(int32_t* pMinWidth, int32_t* pMaxWidth) = 0;
  virtual void ZEV_CALL GetHeightRange(int32_t* pMinHeight, int32_t* pMaxHeight) = 0;
  virtual int32_t ZEV_CALL GetVerticalAlignment() = 0;
  virtual int32_t ZEV_CALL GetFormatCount() = 0;
  virtual ZEV_RESULT ZEV_CALL GetFormatAt(int32_t index, ZEV_SURFACE_FORMAT* pFormat, bool* pNative) = 0;
  virtual int32_t ZEV_CALL GetMemoryTypeCount() = 0;
  virtual ZEV_RESULT ZEV_CALL GetMemoryTypeAt(int32_t index, ZEV_MEMORY_TYPE* pType, bool* pNative) = 0;
  virtual bool ZEV_CALL IsInterlacedSupported() = 0;
};

class ZEVCaps : public virtual ZEVInterface {
 public:
  virtual ZEV_ACCELERATION_TYPE ZEV_CALL GetAccelerationType() = 0;

  // Each hands out a new description with one reference; ZEV_FAIL without acceleration.
  virtual ZEV_RESULT ZEV_CALL GetInputCaps(ZEVIOCaps** ppCaps) = 0;
  virtual ZEV_RESULT ZEV_CALL GetOutputCaps(ZEVIOCaps** ppCaps) = 0;
};

class ZEVDecoderCaps : public ZEVCaps {
 public:
  static constexpr GUID kIID = {0x367247F4, 0x25A0, 0x47D1, {0x9D, 0x5B, 0x90, 0x01, 0x78, 0x97, 0xEA, 0xDC}};

  // Always ZEV_NOT_SUPPORTED.
  virtual ZEV_RESULT ZEV_CALL Reserved() = 0;
};

class ZEVComponentCapsPrivate : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xC71959B4, 0xF025, 0x4C8A, {0xA3, 0x18, 0x32, 0xE5, 0xB9, 0xD6, 0x03, 0xB5}};

  // Probes the context's device for the component's codec and keeps the answer. Init does not do this.
  virtual ZEV_RESULT ZEV_CALL InitCaps() = 0;
};

using ZEVIOCapsPtr = ZEVInterfacePtr_T<ZEVIOCaps>;
using ZEVDecoderCapsPtr = ZEVInterfacePtr_T<ZEVDecoderCaps>;
using ZEVComponentCapsPrivatePtr = ZEVInterfacePtr_T<ZEVComponentCapsPrivate>;

}  // namespace zev
