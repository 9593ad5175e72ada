#include "data/buffer_impl.h"

#include "base/check.h"

namespace zev {

ZEVBufferImpl::~ZEVBufferImpl() { AnnounceMemoryRelease(); }

ZEV_RESULT ZEVBufferImpl::Alloc(ZEV_MEMORY_TYPE type, size_t size) {
  ZEVDevicePtr pDevice;
  if (const ZEV_RESULT result = FindDeviceForNewMemory(type, &pDevice); result != ZEV_OK) return result;
  ZEV_CHECK(size > 0, ZEV_INVALID_ARG);
  const ZEV_RESULT result = AllocMemory(pDevice.Get(), size);
  m_size = Capacity();
  return result;
}

ZEV_RESULT ZEVBufferImpl::Attach(ZEV_MEMORY_TYPE type, void* pNative, size_t size) {
  ZEVDevicePtr pDevice;
  if (const ZEV_RESULT result = FindDeviceForNewMemory(type, &pDevice); result != ZEV_OK) return result;
  ZEV_CHECK(size > 0, ZEV_INVALID_ARG);
  ZEV_CHECK_POINTER(pNative);
  AttachMemory(pDevice.Get(), pNative, size);
  m_size = size;
  return ZEV_OK;
}

ZEV_RESULT ZEVBufferImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVBufferEx, ZEVData, ZEVPropertyStorage, ZEVBuffer>(this, iid, ppInterface);
}

ZEV_RESULT ZEVBufferImpl::SetSize(size_t size) {
  ZEV_CHECK(size <= Capacity(), ZEV_INVALID_ARG);
  m_size = size;
  return ZEV_OK;
}

ZEV_RESULT ZEVBufferImpl::AllocLike(ZEVBufferImpl& source, ZEV_MEMORY_TYPE type) {
  ZEV_CHECK_RESULT(Alloc(type, source.GetSize()), L"pBuffer->Alloc(type, GetSize())");
  return ZEV_OK;
}

void ZEVBufferImpl::AnnounceMemoryRelease() {
  m_observers.NotifyObservers(&ZEVBufferObserver::OnBufferMemoryReleased, static_cast<ZEVBuffer*>(this));
}

}  // namespace zev
