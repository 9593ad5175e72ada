// The registration data of a transform class, and the attributes that each of its transforms starts with. It does not
// change once built, so any thread may read it.
#pragma once

#include <cstdint>
#include <span>

#include "base/com_ptr.h"
#include "mft/platform.h"

namespace zev {

// The module's version, as four 16-bit fields from the most significant down.
inline constexpr GUID ZEV_MFT_VERSION_Attribute = {
    0xF34B9093, 0x05E0, 0x4B16, {0x99, 0x3D, 0x3E, 0x2A, 0x2C, 0xDE, 0x6A, 0xD3}};

// The room that a new attribute store is asked to have.
inline constexpr UINT32 kInitialAttributeCount = 10;

class ZEVMFTDescriptor {
 public:
  using TypeList = std::span<const MFT_REGISTER_TYPE_INFO>;

  // Everything that these point to lives as long as the module.
  struct Registration {
    const wchar_t* name;          // also names the diagnostic settings
    const wchar_t* friendlyName;  // may be null
    const CLSID& clsid;
    const GUID& category;
    UINT32 flags;  // of MFT_ENUM_FLAG
    TypeList inputTypes;
    TypeList outputTypes;  // in order of preference
  };

  explicit ZEVMFTDescriptor(const Registration& registration) noexcept;
  virtual ~ZEVMFTDescriptor() = default;

  virtual bool IsInputCompressed() const = 0;
  virtual bool IsOutputCompressed() const = 0;

  const Registration& GetRegistration() const noexcept { return m_Registration; }
  HRESULT GetAttributes(IMFAttributes** ppAttributes) const noexcept;

 private:
  const Registration m_Registration;
  ComPtr<IMFAttributes> m_pAttributes;  // null when Media Foundation could not be loaded
};

}  // namespace zev
