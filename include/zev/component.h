// A unit of media processing: initialised for a stream, fed one data object at a time and asked for what it made.
// The caller serialises all calls into one component; its outputs may be released on any thread.
#pragma once

#include "zev/context.h"
#include "zev/data.h"
#include "zev/property_storage_ex.h"
#include "zev/surface.h"

namespace zev {

// The caller's own allocator of output surfaces.
class ZEVOutputDataCallback : public virtual ZEVInterface {
 public:
  // Never called by the components of this module.
  virtual ZEV_RESULT ZEV_CALL AllocBuffer(ZEV_MEMORY_TYPE type, size_t size, ZEVBuffer** ppBuffer) = 0;

  // A surface of the given size with room for the allocated size, handed out with one reference.
  virtual ZEV_RESULT ZEV_CALL AllocSurface(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width,
                                           int32_t height, int32_t allocatedWidth, int32_t allocatedHeight,
                                           ZEVSurface** ppSurface) = 0;
};

class ZEVComponent : public virtual ZEVPropertyStorageEx {
 public:
  static constexpr GUID kIID = {0x8B51E5E4, 0x455D, 0x4034, {0xA7, 0x46, 0xDE, 0x1B, 0xED, 0xC3, 0xC4, 0x06}};

  // A width or height of 0 leaves the size open until the first input that reveals it.
  virtual ZEV_RESULT ZEV_CALL Init(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) = 0;

  // Prepares for a new frame size; a 0 keeps the old value.
  virtual ZEV_RESULT ZEV_CALL Reinit(int32_t width, int32_t height) = 0;

  // Releases what Init prepared. The component can be initialised again.
  virtual ZEV_RESULT ZEV_CALL Terminate() = 0;

  // No more input will come: QueryOutput hands out everything held, then answers ZEV_EOF.
  virtual ZEV_RESULT ZEV_CALL Drain() = 0;

  // Drops everything held.
  virtual ZEV_RESULT ZEV_CALL Flush() = 0;

  // ZEV_OK, ZEV_NEED_MORE_INPUT, ZEV_RESOLUTION_UPDATED: the input was taken.
  // ZEV_REPEAT: taken, but more of it is held; take output, then call again with null. What is held may be a picture
  //   that waits for a free surface: a caller that keeps surfaces releases one before it calls again.
  // ZEV_INPUT_FULL, ZEV_DECODER_NO_FREE_SURFACES: not taken; take and release output, then submit it again.
  // ZEV_RESOLUTION_CHANGED: not decoded; call Init or Reinit first.
  // ZEV_EOF: the component takes no input now. After any other code the input is lost.
  virtual ZEV_RESULT ZEV_CALL SubmitInput(ZEVData* pData) = 0;

  // The caller passes a null pointer and gets an output with one reference, or none when nothing is ready. While
  // draining, ZEV_REPEAT comes with an output that has a successor, and ZEV_EOF after the last one.
  virtual ZEV_RESULT ZEV_CALL QueryOutput(ZEVData** ppData) = 0;

  // Adds no reference.
  virtual ZEVContext* ZEV_CALL GetContext() = 0;

  // Null takes the allocator away. ZEV_NOT_IMPLEMENTED from a component that makes no surfaces.
  virtual ZEV_RESULT ZEV_CALL SetOutputDataCallback(ZEVOutputDataCallback* pCallback) = 0;
};

using ZEVComponentPtr = ZEVInterfacePtr_T<ZEVComponent>;
using ZEVOutputDataCallbackPtr = ZEVInterfacePtr_T<ZEVOutputDataCallback>;

}  // namespace zev
