// The linear buffer. The context creates it empty and then gives it memory. One thread at a time.
#pragma once

#include "base/interface_impl.h"
#include "base/observable.h"
#include "data/linear_data_impl.h"
#include "zev/buffer.h"

namespace zev {

class ZEVBufferImpl final : public ZEVInterfaceImpl<ZEVBufferEx>, public ZEVLinearDataImpl_T<ZEVBufferImpl> {
 public:
  explicit ZEVBufferImpl(ZEVContextEx* pContext) : ZEVLinearDataImpl_T(pContext) {}
  ~ZEVBufferImpl() override;

  ZEV_RESULT Alloc(ZEV_MEMORY_TYPE type, size_t size);

  // Makes the buffer a view of memory that stays the caller's.
  ZEV_RESULT Attach(ZEV_MEMORY_TYPE type, void* pNative, size_t size);

  // As AddObserver, but says whether there was memory for it.
  bool TryAddObserver(ZEVBufferObserver* pObserver) { return m_observers.AddObserver(pObserver); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  size_t ZEV_CALL GetSize() override { return m_size; }
  void* ZEV_CALL GetNative() override { return Memory(); }
  void ZEV_CALL AddObserver(ZEVBufferObserver* pObserver) override { m_observers.AddObserver(pObserver); }
  void ZEV_CALL RemoveObserver(ZEVBufferObserver* pObserver) override { m_observers.RemoveObserver(pObserver); }
  using ZEVDataImpl::AddObserver;
  using ZEVDataImpl::RemoveObserver;
  ZEV_RESULT ZEV_CALL SetSize(size_t size) override;

 private:
  friend ZEVLinearDataImpl_T;
  static constexpr wchar_t kTraceScope[] = L"ZEVBufferImpl";
  static constexpr wchar_t kKind[] = L"Buffer";

  ZEV_RESULT AllocLike(ZEVBufferImpl& source, ZEV_MEMORY_TYPE type);
  void AnnounceMemoryRelease();

  ZEVObservableImpl<ZEVBufferObserver> m_observers;
  size_t m_size = 0;
};

}  // namespace zev
