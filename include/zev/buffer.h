// A linear block of memory. Threads: as for every data object.
#pragma once

#include "zev/data.h"

namespace zev {

class ZEVBuffer;

class ZEVBufferObserver {
 public:
  // The buffer is about to let go of its memory: at a Convert, and again at its destruction, on the thread that causes
  // it. The observer must not keep a reference to the buffer.
  virtual void ZEV_CALL OnBufferMemoryReleased(ZEVBuffer* pBuffer) = 0;
  virtual ~ZEVBufferObserver() = default;
};

class ZEVBuffer : public virtual ZEVData {
 public:
  static constexpr GUID kIID = {0xB04B7248, 0xB6F0, 0x4321, {0xB6, 0x91, 0xBA, 0xA4, 0x74, 0x0F, 0x9F, 0xCB}};

  virtual size_t ZEV_CALL GetSize() = 0;

  // The address of host memory, which is not cleared when it is allocated; otherwise the device's buffer object.
  virtual void* ZEV_CALL GetNative() = 0;

  virtual void ZEV_CALL AddObserver(ZEVBufferObserver* pObserver) = 0;
  virtual void ZEV_CALL RemoveObserver(ZEVBufferObserver* pObserver) = 0;
  using ZEVPropertyStorage::AddObserver;
  using ZEVPropertyStorage::RemoveObserver;
};

class ZEVBufferEx : public ZEVBuffer {
 public:
  static constexpr GUID kIID = {0x94440053, 0x4490, 0x4278, {0xAD, 0xD6, 0x61, 0xC3, 0xB6, 0x76, 0x90, 0x67}};

  // Changes only the recorded size; ZEV_INVALID_ARG beyond the size of the memory.
  virtual ZEV_RESULT ZEV_CALL SetSize(size_t size) = 0;
};

using ZEVBufferPtr = ZEVInterfacePtr_T<ZEVBuffer>;
using ZEVBufferExPtr = ZEVInterfacePtr_T<ZEVBufferEx>;

}  // namespace zev
