#include "mft/descriptor.h"

#include <cwchar>
#include <iterator>

#include "mft/com_check.h"
#include "mft/mf_library.h"
#include "settings.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVMFTDescriptor";

constexpr uint64_t kMajorVersion = 16;
constexpr uint64_t kMinorVersion = 40;

}  // namespace

ZEVMFTDescriptor::ZEVMFTDescriptor(const Registration& registration) noexcept : m_Registration(registration) {
  if (FAILED(MFPlat().MFCreateAttributes(&m_pAttributes, kInitialAttributeCount))) return;

  wchar_t vendorId[16] = {};
  _snwprintf(vendorId, std::size(vendorId) - 1, L"VEN_%04X", kSupportedVendorId);

  m_pAttributes->SetString(MFT_ENUM_HARDWARE_URL_Attribute, registration.name);
  if (registration.friendlyName != nullptr) {
    m_pAttributes->SetString(MFT_FRIENDLY_NAME_Attribute, registration.friendlyName);
  }
  m_pAttributes->SetString(MFT_ENUM_HARDWARE_VENDOR_ID_Attribute, vendorId);
  m_pAttributes->SetUINT32(MF_TRANSFORM_ASYNC, TRUE);
  m_pAttributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, FALSE);
  m_pAttributes->SetUINT32(MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE, TRUE);
  m_pAttributes->SetUINT64(ZEV_MFT_VERSION_Attribute, kMajorVersion << 48 | kMinorVersion << 32);
}

HRESULT ZEVMFTDescriptor::GetAttributes(IMFAttributes** ppAttributes) const noexcept {
  MFT_REFUSE_IF(m_pAttributes == nullptr, E_POINTER,
                L"ZEVMFTDescriptor::GetAttributes(): MFAttributes storage has not been allocated");
  MFT_REFUSE_IF(ppAttributes == nullptr, E_INVALIDARG, L"ZEVMFTDescriptor::GetAttributes(): NULL argument");
  return m_pAttributes.CopyTo(ppAttributes);
}

}  // namespace zev
