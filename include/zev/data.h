// What every piece of media has: a memory type, properties and times. One thread at a time may change a data object;
// any thread may release it. The context that made it must outlive every call on it other than its release.
#pragma once

#include "zev/memory_type.h"
#include "zev/property_storage.h"

namespace zev {

enum ZEV_DATA_TYPE : int32_t {
  ZEV_DATA_BUFFER = 0,  // audio buffers too
  ZEV_DATA_SURFACE = 1,
};

class ZEVData : public virtual ZEVPropertyStorage {
 public:
  static constexpr GUID kIID = {0xA1159BF6, 0x9104, 0x4107, {0x8E, 0xAA, 0xC5, 0x3D, 0x5D, 0xBA, 0xC5, 0x11}};

  virtual ZEV_MEMORY_TYPE ZEV_CALL GetMemoryType() = 0;

  // A new object on that memory type with the same content and times, but without properties and observers.
  virtual ZEV_RESULT ZEV_CALL Duplicate(ZEV_MEMORY_TYPE type, ZEVData** ppData) = 0;

  // Moves this object's content to that memory type. A failure leaves it as it was.
  virtual ZEV_RESULT ZEV_CALL Convert(ZEV_MEMORY_TYPE type) = 0;

  virtual ZEV_DATA_TYPE ZEV_CALL GetDataType() = 0;
  virtual bool ZEV_CALL IsReusable() = 0;

  // The time or duration of data that has none, which each is until set.
  static constexpr int64_t kNoTime = -1;

  // In 100-ns units.
  virtual void ZEV_CALL SetPts(int64_t pts) = 0;
  virtual int64_t ZEV_CALL GetPts() = 0;
  virtual void ZEV_CALL SetDuration(int64_t duration) = 0;
  virtual int64_t ZEV_CALL GetDuration() = 0;
};

using ZEVDataPtr = ZEVInterfacePtr_T<ZEVData>;

}  // namespace zev
