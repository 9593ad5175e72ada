// The Direct3D 11 texture or texture array, with one mip level and one sample. For any thread.
#pragma once

#include <memory>
#include <string_view>

#include "emulator/core/object.h"
#include "emulator/core/resource.h"
#include "emulator/d3d11/device.h"

namespace zev::emulator {

class Texture11 final : public Object<ID3D11Texture2D, IDXGIResource>, public Resource {
 public:
  static HRESULT Allocate(std::string_view call, Device11& device, const D3D11_TEXTURE2D_DESC& description,
                          ID3D11Texture2D** texture);

  // Null when the handle is unknown or of another adapter, or its format is one that Direct3D 11 does not have or
  // need not open (Storage::Open).
  static ComPtr<Texture11> Open(std::string_view call, Device11& device, HANDLE sharedHandle);

  Texture11(Device11& device, const D3D11_TEXTURE2D_DESC& description, std::shared_ptr<Storage> storage);

  [[nodiscard]] const D3D11_TEXTURE2D_DESC& Description() const { return m_description; }

  // ID3D11Texture2D
  void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override;
  void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* description) override;
  void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* dimension) override;
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID key, UINT* size, void* data) override;
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID key, UINT size, const void* data) override;

  // IDXGIResource
  HRESULT STDMETHODCALLTYPE GetSharedHandle(HANDLE* handle) override;

 private:
  Device11& m_device;
  D3D11_TEXTURE2D_DESC m_description;
};

}  // namespace zev::emulator
