// What buffers and audio buffers share: one block of a device's memory, and its way to other memory types. One thread
// at a time.
#pragma once

#include <utility>

#include "base/check.h"
#include "base/interface_impl.h"
#include "data/data_impl.h"
#include "zev/device.h"

namespace zev {

// `Self` supplies GetSize, AllocLike(source, type), AnnounceMemoryRelease (just before Convert drops the old block),
// and the names under which its failures are traced: kTraceScope and kKind.
template <typename Self>
class ZEVLinearDataImpl_T : public ZEVDataImpl {
 public:
  using ZEVDataImpl::ZEVDataImpl;
  // The block goes back while m_pDevice is still alive, because members are destroyed only after
  // this body has run.
  ~ZEVLinearDataImpl_T() override { ReleaseMemory(); }

  // Answers ZEV_MEMORY_UNKNOWN until a block has been kept for the first time.
  ZEV_MEMORY_TYPE ZEV_CALL GetMemoryType() override { return m_pDevice ? m_pDevice->GetType() : ZEV_MEMORY_UNKNOWN; }
  ZEV_DATA_TYPE ZEV_CALL GetDataType() override { return ZEV_DATA_BUFFER; }

  // A null ppData is passed on as null, so that MakeCopy answers ZEV_INVALID_POINTER. On success
  // the caller takes over the copy's reference through Detach; on failure *ppData stays untouched.
  ZEV_RESULT ZEV_CALL Duplicate(ZEV_MEMORY_TYPE type, ZEVData** ppData) override try {
    SelfPtr pCopy;
    ZEV_CHECK_RESULT(MakeCopy(type, ppData != nullptr ? &pCopy : nullptr), L"Duplicate(type, &p%s)", Self::kKind);
    *ppData = pCopy.Detach();
    return ZEV_OK;
  } catch (...) {
    return ZEVResultFromException();
  }

  // Changes the memory type in place: makes a full copy, then takes over its block. The old block
  // is dropped only after the copy has succeeded, so an error from MakeCopy leaves this object as
  // it was.
  ZEV_RESULT ZEV_CALL Convert(ZEV_MEMORY_TYPE type) override try {
    ZEV_CHECK(GetContext()->GetDevice(type) != nullptr, ZEV_NO_DEVICE, L"GetContext()->GetDevice(type) != NULL");
    ZEV_CHECK(m_pMemory != nullptr, ZEV_NOT_INITIALIZED, L"m_pMemory != NULL");
    if (GetMemoryType() == type) return ZEV_OK;

    SelfPtr pCopy;
    ZEV_CHECK_RESULT(MakeCopy(type, &pCopy), L"Duplicate(type, &pTmp%s)", Self::kKind);
    AsSelf().AnnounceMemoryRelease();
    ReleaseMemory();
    // Nulling the copy's pointer keeps its destructor from releasing the block that now belongs
    // here. The block counts as owned, even where the old one was attached.
    Keep(pCopy->m_pDevice.Get(), std::exchange(pCopy->m_pMemory, nullptr), pCopy->m_capacity, false);
    return ZEV_OK;
  } catch (...) {
    return ZEVResultFromException();
  }

 protected:
  void* Memory() const { return m_pMemory; }
  size_t Capacity() const { return m_capacity; }

  // The device from which an object that is still empty may take its memory.
  ZEV_RESULT FindDeviceForNewMemory(ZEV_MEMORY_TYPE type, ZEVDevicePtr* ppDevice) const {
    *ppDevice = GetContext()->GetDevice(type);
    ZEV_CHECK(*ppDevice, ZEV_NO_DEVICE, L"(pDevice = GetContext()->GetDevice(type)) != NULL");
    // Keep would overwrite an existing block's pointer without releasing it, so only an empty
    // object may go on.
    ZEV_CHECK(m_pMemory == nullptr, ZEV_ALREADY_INITIALIZED, L"m_pMemory == NULL");
    return ZEV_OK;
  }

  ZEV_RESULT AllocMemory(ZEVDevice* pDevice, size_t size) {
    void* pMemory = nullptr;
    ZEV_CHECK_RESULT(pDevice->AllocBuffer(size, &pMemory));
    Keep(pDevice, pMemory, size, false);
    return ZEV_OK;
  }

  void AttachMemory(ZEVDevice* pDevice, void* pMemory, size_t size) {
    Keep(pDevice, pMemory, size, true);
    pDevice->AttachInnerBuffer(size, pMemory);
  }

 private:
  using SelfPtr = ZEVInterfacePtr_T<Self>;
  static constexpr const wchar_t* kTraceScope = Self::kTraceScope;

  Self& AsSelf() { return static_cast<Self&>(*this); }

  // Only overwrites the fields; any earlier block must have been released first.
  void Keep(ZEVDevice* pDevice, void* pMemory, size_t capacity, bool attached) {
    m_pDevice = pDevice;
    m_pMemory = pMemory;
    m_capacity = capacity;
    m_attached = attached;
  }

  void ReleaseMemory() {
    // The pointer is nulled as the block is handed over, so a second call does nothing. m_pDevice
    // stays set, and GetMemoryType goes on naming its type.
    if (m_pMemory != nullptr) m_pDevice->ReleaseBuffer(std::exchange(m_pMemory, nullptr), m_attached);
  }

  // Between two types that are both not host memory it takes two steps: DX11 to OPENCL runs as
  // DX11 to HOST, then HOST to OPENCL. Each step has a host end, so the recursion goes no deeper.
  // DX11 to DX11 takes the same detour. *ppCopy is set only on success.
  ZEV_RESULT MakeCopy(ZEV_MEMORY_TYPE type, SelfPtr* ppCopy) {
    ZEV_CHECK(GetContext()->GetDevice(type) != nullptr, ZEV_NO_DEVICE, L"GetContext()->GetDevice(type) != NULL");
    ZEV_CHECK(ppCopy != nullptr, ZEV_INVALID_POINTER, L"ppData != NULL");

    // Devices know how to reach host memory, but not each other's.
    if (type != ZEV_MEMORY_HOST && GetMemoryType() != ZEV_MEMORY_HOST) {
      SelfPtr pHostData;
      ZEV_CHECK_RESULT(MakeCopy(ZEV_MEMORY_HOST, &pHostData), L"Duplicate(ZEV_MEMORY_HOST, &pHostData)");
      ZEV_CHECK_RESULT(pHostData->MakeCopy(type, ppCopy), L"pHostData->Duplicate(type, ppData)");
      return ZEV_OK;
    }

    SelfPtr pCopy = ZEVMakeObject<Self>(GetContext());
    ZEV_RESULT result = pCopy->AllocLike(AsSelf(), type);
    if (result == ZEV_OK) result = CopyContentTo(*pCopy.Get());
    if (result != ZEV_OK) return result;
    CopyTimesTo(pCopy.Get());
    *ppCopy = std::move(pCopy);
    return ZEV_OK;
  }

  // At least one of the two is in host memory.
  ZEV_RESULT CopyContentTo(ZEVLinearDataImpl_T& target) {
    // GetSize, not m_capacity, decides how much is moved, so the target's block must hold at least
    // that much.
    const size_t size = AsSelf().GetSize();
    // The device at the end that is not host memory does the transfer: the target's for an upload,
    // the source's for a download.
    if (target.GetMemoryType() != ZEV_MEMORY_HOST) {
      ZEV_CHECK_RESULT(target.m_pDevice->CopyBufferFromHost(target.m_pMemory, 0, m_pMemory, size, true),
                       L"pDevice->CopyBufferFromHost(p%s->m_pMemory, 0, m_pMemory, GetSize(), true)", Self::kKind);
    } else if (GetMemoryType() != ZEV_MEMORY_HOST) {
      ZEV_CHECK_RESULT(m_pDevice->CopyBufferToHost(target.m_pMemory, m_pMemory, 0, size, true),
                       L"pDevice->CopyBufferToHost(p%s->m_pMemory, m_pMemory, 0, GetSize(), true)", Self::kKind);
    } else {
      ZEV_CHECK_RESULT(m_pDevice->CopyBuffer(target.m_pMemory, 0, m_pMemory, 0, size),
                       L"pDevice->CopyBuffer(p%s->m_pMemory, 0, m_pMemory, 0, GetSize())", Self::kKind);
    }
    return ZEV_OK;
  }

  // Kept with the block, which must go back to the device it was taken from or attached to.
  ZEVDevicePtr m_pDevice;
  void* m_pMemory = nullptr;
  size_t m_capacity = 0;
  bool m_attached = false;  // the memory is the caller's
};

}  // namespace zev
