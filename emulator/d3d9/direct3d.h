// The Direct3D 9 or 9Ex object, which lists the adapters and creates devices. For any thread.
#pragma once

#include <string_view>
#include <vector>

#include "emulator/control.h"
#include "emulator/core/object.h"

namespace zev::emulator {

class Direct3D9 final : public Object<IDirect3D9Ex> {
 public:
  explicit Direct3D9(bool extended);

  [[nodiscard]] bool IsExtended() const { return m_extended; }

  // For both this object and its devices.
  HRESULT ReadCaps(std::string_view call, UINT adapter, D3DCAPS9* caps) const;

  UINT STDMETHODCALLTYPE GetAdapterCount() override;
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                 D3DADAPTER_IDENTIFIER9* identifier) override;
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                         D3DPRESENT_PARAMETERS* presentation, IDirect3DDevice9** device) override;
  HRESULT STDMETHODCALLTYPE CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                           D3DPRESENT_PARAMETERS* presentation, D3DDISPLAYMODEEX* mode,
                                           IDirect3DDevice9Ex** device) override;

 private:
  [[nodiscard]] bool Hides(REFIID iid) const override { return !m_extended && iid == __uuidof(IDirect3D9Ex); }

  // Begins a call about one adapter that fills `out`.
  HRESULT EnterForAdapter(std::string_view call, UINT adapter, auto* out) const;
  HRESULT MakeDevice(std::string_view call, const D3DDEVICE_CREATION_PARAMETERS& creation,
                     const D3DPRESENT_PARAMETERS* presentation, auto** device);

  bool m_extended;
  std::vector<Adapter> m_adapters;
};

}  // namespace zev::emulator
