// Carries a copy of an input sample's attributes through a component, as a property of its data. Any thread.
#pragma once

#include "base/interface_impl.h"
#include "mft/com_object.h"
#include "mft/descriptor.h"
#include "mft/mf_library.h"

namespace zev {

class ZEVMFAttributesStorage : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0xB0190D2F, 0xC830, 0x4E26, {0xA4, 0xDB, 0xA6, 0x0D, 0xF1, 0xCC, 0x42, 0x0D}};

  // Hands out null when the copy could not be made.
  virtual ZEV_RESULT ZEV_CALL GetMFAttributes(IMFAttributes** ppAttributes) = 0;
};

using ZEVMFAttributesStoragePtr = ZEVInterfacePtr_T<ZEVMFAttributesStorage>;

class ZEVMFAttributesStorageImpl final : public ZEVInterfaceImpl<ZEVMFAttributesStorage>, private GlobalRefCount {
 public:
  explicit ZEVMFAttributesStorageImpl(IMFAttributes* pSource) noexcept {
    if (SUCCEEDED(MFPlat().MFCreateAttributes(&m_pAttributes, kInitialAttributeCount))) {
      pSource->CopyAllItems(m_pAttributes.Get());
    }
  }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVMFAttributesStorage>(this, iid, ppInterface);
  }

  ZEV_RESULT ZEV_CALL GetMFAttributes(IMFAttributes** ppAttributes) override {
    if (ppAttributes == nullptr) return ZEV_INVALID_ARG;
    m_pAttributes.CopyTo(ppAttributes);
    return ZEV_OK;
  }

 private:
  ComPtr<IMFAttributes> m_pAttributes;
};

}  // namespace zev
