#include "emulator/d3d9/direct3d.h"

#include <iterator>

#include "emulator/core/settings.h"
#include "emulator/d3d9/device.h"
#include "emulator/entry_points.h"

namespace zev::emulator {

Direct3D9::Direct3D9(bool extended)
    : Object("IDirect3D9"), m_extended(extended), m_adapters(LockSettings()->adapters) {}

HRESULT Direct3D9::EnterForAdapter(std::string_view call, UINT adapter, auto* out) const {
  ZEV_RETURN_IF_FAILED(ClearOut(call, out));
  ZEV_RETURN_IF_FAILED(Enter(call, {{"adapter", adapter}}));
  return adapter < m_adapters.size() ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3D9::ReadCaps(std::string_view call, UINT adapter, D3DCAPS9* caps) const {
  ZEV_RETURN_IF_FAILED(EnterForAdapter(call, adapter, caps));
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = adapter;
  caps->DevCaps = m_adapters[adapter].hardwareVertexProcessing ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
  caps->DevCaps2 = m_adapters[adapter].stretchRectFromTextures ? D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES : 0;
  return S_OK;
}

HRESULT Direct3D9::MakeDevice(std::string_view call, const D3DDEVICE_CREATION_PARAMETERS& creation,
                              const D3DPRESENT_PARAMETERS* presentation, auto** device) {
  ZEV_RETURN_IF_FAILED(ClearOut(call, device));
  if (presentation == nullptr) return Misuse(call, "no presentation parameters");
  ZEV_RETURN_IF_FAILED(Enter(call, {{"adapter", creation.AdapterOrdinal},
                                    {"flags", creation.BehaviorFlags},
                                    {"swapEffect", presentation->SwapEffect},
                                    {"presentFlags", presentation->Flags}}));
  if (creation.AdapterOrdinal >= m_adapters.size()) return D3DERR_INVALIDCALL;
  const Adapter& adapter = m_adapters[creation.AdapterOrdinal];
  const bool wantsHardware = (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0;
  if (creation.DeviceType != D3DDEVTYPE_HAL || (wantsHardware && !adapter.hardwareVertexProcessing)) {
    return D3DERR_NOTAVAILABLE;
  }
  return Create<Device9>(device, *this, adapter, creation);
}

UINT Direct3D9::GetAdapterCount() {
  Note("IDirect3D9::GetAdapterCount");
  return static_cast<UINT>(m_adapters.size());
}

HRESULT Direct3D9::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/, D3DADAPTER_IDENTIFIER9* identifier) {
  ZEV_RETURN_IF_FAILED(EnterForAdapter("IDirect3D9::GetAdapterIdentifier", adapter, identifier));
  const Adapter& hardware = m_adapters[adapter];
  hardware.description.copy(identifier->Description, std::size(identifier->Description) - 1);
  hardware.displayName.copy(identifier->DeviceName, std::size(identifier->DeviceName) - 1);
  identifier->VendorId = hardware.vendorId;
  identifier->DeviceId = hardware.deviceId;
  return S_OK;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  ZEV_RETURN_IF_FAILED(EnterForAdapter("IDirect3D9::GetAdapterDisplayMode", adapter, mode));
  if (!m_adapters[adapter].hasOutput) return D3DERR_NOTAVAILABLE;
  *mode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
  return S_OK;
}

HRESULT Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE /*type*/, D3DCAPS9* caps) {
  return ReadCaps("IDirect3D9::GetDeviceCaps", adapter, caps);
}

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                D3DPRESENT_PARAMETERS* presentation, IDirect3DDevice9** device) {
  return MakeDevice("IDirect3D9::CreateDevice", {adapter, type, window, flags}, presentation, device);
}

HRESULT Direct3D9::CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                  D3DPRESENT_PARAMETERS* presentation, D3DDISPLAYMODEEX* /*mode*/,
                                  IDirect3DDevice9Ex** device) {
  return MakeDevice("IDirect3D9::CreateDeviceEx", {adapter, type, window, flags}, presentation, device);
}

IDirect3D9* CreateDirect3D9(UINT sdkVersion) {
  if (FAILED(Enter("Direct3DCreate9")) || sdkVersion != D3D_SDK_VERSION) return nullptr;
  return Make<Direct3D9>(false).Detach();
}

HRESULT CreateDirect3D9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d) {
  constexpr auto kCall = "Direct3DCreate9Ex";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, direct3d));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  return sdkVersion == D3D_SDK_VERSION ? Create<Direct3D9>(direct3d, true) : D3DERR_NOTAVAILABLE;
}

}  // namespace zev::emulator
