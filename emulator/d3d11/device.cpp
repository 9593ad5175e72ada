/*
 * Creates the device and answers the calls made on it. CreateD3D11Device checks its arguments,
 * chooses an adapter and a feature level, and makes a Device11, which makes its one immediate
 * context along with itself. The creating methods deal with the output pointer first, then pass
 * EnterWork, and leave the rest to Texture11 or Query11. The adapter's data, fixed at creation,
 * decides what CheckFormatSupport promises.
 */
#include "emulator/d3d11/device.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "emulator/core/settings.h"
#include "emulator/d3d11/context.h"
#include "emulator/d3d11/dxgi.h"
#include "emulator/d3d11/query.h"
#include "emulator/d3d11/texture.h"
#include "emulator/entry_points.h"

namespace zev::emulator {
namespace {

// An explicit adapter goes with the unknown driver type. The driver has no software rasteriser.
HRESULT ChooseAdapter(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, Adapter& chosen) {
  // With an explicit adapter the settings are not consulted; the hardware is the one that the
  // adapter object was made with. Asking for the hardware type as well is an invalid argument.
  if (adapter != nullptr) {
    const auto* ours = Resolve<DxgiAdapter>(adapter);
    if (ours == nullptr) return Misuse("D3D11CreateDevice", "a dead or foreign adapter");
    chosen = ours->Hardware();
    return driverType == D3D_DRIVER_TYPE_UNKNOWN ? S_OK : E_INVALIDARG;
  }
  if (driverType == D3D_DRIVER_TYPE_UNKNOWN || driverType == D3D_DRIVER_TYPE_SOFTWARE) return E_INVALIDARG;
  // Held until the return, so the list cannot change between the test for emptiness and the copy
  // of its first entry.
  const auto settings = LockSettings();
  // An empty list acts like a machine without a graphics card.
  if (driverType != D3D_DRIVER_TYPE_HARDWARE || settings->adapters.empty()) return DXGI_ERROR_UNSUPPORTED;
  chosen = settings->adapters.front();
  return S_OK;
}

// Without a list the answer is capped, so an adapter of level 11_1 gives 11_0. With a list the
// caller's order decides: on an 11_0 adapter {11_1, 11_0, 10_0} gives 11_0, but {10_0, 11_0} gives
// 10_0. If the adapter reaches none of them, the result is empty.
std::optional<D3D_FEATURE_LEVEL> ChooseLevel(const Adapter& adapter, std::span<const D3D_FEATURE_LEVEL> wanted) {
  if (wanted.empty()) return std::min(adapter.featureLevel, D3D_FEATURE_LEVEL_11_0);
  const auto found = std::ranges::find_if(wanted, [&](auto level) { return level <= adapter.featureLevel; });
  return found != wanted.end() ? std::optional(*found) : std::nullopt;
}

}  // namespace

// The context's constructor asks the device for its identity. That works because base classes are
// built before members, so Object is ready when m_pContext is made.
Device11::Device11(Adapter adapter)
    : Object("ID3D11Device"),
      Gpu(std::move(adapter), DXGI_ERROR_DEVICE_REMOVED),
      m_pContext(MakePart<Context11>(*this)) {}

// Defined here, where Context11 is a complete type for the destruction of m_pContext.
Device11::~Device11() = default;

HRESULT Device11::CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const D3D11_SUBRESOURCE_DATA* initialData,
                                  ID3D11Texture2D** texture) {
  constexpr auto kCall = "ID3D11Device::CreateTexture2D";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, texture));
  if (description == nullptr) return Misuse(kCall, "no description");
  // Texture11::Allocate has no parameter for initial contents, so such a call stops here, before
  // anything is made.
  if (initialData != nullptr) StopAtUnimplemented("ID3D11Device::CreateTexture2D with initial data");
  ZEV_RETURN_IF_FAILED(EnterWork(kCall, {{"width", description->Width},
                                         {"height", description->Height},
                                         {"format", description->Format},
                                         {"arraySize", description->ArraySize},
                                         {"usage", description->Usage},
                                         {"bindFlags", description->BindFlags},
                                         {"cpuAccessFlags", description->CPUAccessFlags},
                                         {"miscFlags", description->MiscFlags}}));
  return Texture11::Allocate(kCall, *this, *description, texture);
}

HRESULT Device11::OpenSharedResource(HANDLE handle, REFIID iid, void** resource) {
  constexpr auto kCall = "ID3D11Device::OpenSharedResource";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, resource));
  // The shortened handle loses nothing for handles of this driver, as they fit 32 bits.
  ZEV_RETURN_IF_FAILED(EnterWork(kCall, {{"handle", HandleToULong(handle)}}));
  // This reference holds the texture until QueryInterface has added the caller's. If the interface
  // is not supported, it is the last one and the texture goes away on return.
  const ComPtr<Texture11> texture = Texture11::Open(kCall, *this, handle);
  return texture.Get() != nullptr ? texture->QueryInterface(iid, resource) : E_INVALIDARG;
}

HRESULT Device11::CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) {
  constexpr auto kCall = "ID3D11Device::CreateQuery";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, query));
  ZEV_RETURN_IF_FAILED(EnterWork(kCall));
  if (description == nullptr) return Misuse(kCall, "no description");
  if (description->Query != D3D11_QUERY_EVENT) StopAtUnimplemented("ID3D11Device::CreateQuery of anything but events");
  return Create<Query11>(query, *this);
}

HRESULT Device11::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
  constexpr auto kCall = "ID3D11Device::CheckFormatSupport";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, support));
  // A question about the adapter, which goes through the namespace's Enter and not through the
  // device's EnterWork.
  ZEV_RETURN_IF_FAILED(emulator::Enter(kCall, {{"format", format}}));
  const Format* known = FindDxgiFormat(format);
  if (known == nullptr) return E_FAIL;
  const Adapter& adapter = Hardware();
  *support = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
  // Formats that are not video always get the shader bits; video formats depend on the adapter.
  // The next test is separate, so an adapter may offer unordered access to video without shader
  // resources, or the reverse.
  if (!known->IsVideo() || adapter.videoShaderResources) {
    *support |= D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
  }
  if (!known->IsVideo() || adapter.videoUnorderedAccess) *support |= D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW;
  if (known->IsDecodeTarget()) *support |= D3D11_FORMAT_SUPPORT_DECODER_OUTPUT;
  return S_OK;
}

HRESULT Device11::GetDeviceRemovedReason() {
  Note("ID3D11Device::GetDeviceRemovedReason");
  return RemovalStatus();
}

void Device11::GetImmediateContext(ID3D11DeviceContext** context) {
  Note("ID3D11Device::GetImmediateContext");
  // Every call hands out the same context, never a new one.
  HandOut(m_pContext.get(), context);
}

HRESULT Device11::GetAdapter(IDXGIAdapter** adapter) {
  constexpr auto kCall = "IDXGIDevice::GetAdapter";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, adapter));
  ZEV_RETURN_IF_FAILED(emulator::Enter(kCall));
  // Each call makes a new object, so two results differ as pointers though they describe the same
  // adapter.
  return Create<DxgiAdapter>(adapter, Hardware());
}

BOOL Device11::SetMultithreadProtected(BOOL protect) {
  Note("ID3D10Multithread::SetMultithreadProtected", {{"protect", protect}});
  // Setting and reading the old value are one atomic step, so two threads cannot both be told the
  // same earlier state. Any nonzero argument counts as true.
  return m_multithreadProtected.exchange(protect != FALSE) ? TRUE : FALSE;
}

HRESULT CreateD3D11Device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                          D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
  constexpr auto kCall = "D3D11CreateDevice";
  // Both outputs are optional, so each is cleared only if present, and before the first check, so
  // that every failure leaves them null.
  if (device != nullptr) *device = nullptr;
  if (context != nullptr) *context = nullptr;
  ZEV_RETURN_IF_FAILED(Enter(
      kCall,
      {{"hasAdapter", adapter != nullptr}, {"driverType", driverType}, {"flags", flags}, {"levelCount", levelCount}}));
  // A null list with a count of zero is valid and means the default choice of level.
  if (sdkVersion != D3D11_SDK_VERSION || software != nullptr || (levels == nullptr && levelCount != 0)) {
    return Misuse(kCall, "a wrong SDK version, a software module or missing feature levels");
  }

  Adapter hardware;
  ZEV_RETURN_IF_FAILED(ChooseAdapter(adapter, driverType, hardware));
  const std::optional<D3D_FEATURE_LEVEL> chosen = ChooseLevel(hardware, {levels, levelCount});
  if (!chosen) return DXGI_ERROR_UNSUPPORTED;
  if (level != nullptr) *level = *chosen;
  // The level has been written by now, so a caller can pass neither output to learn what it would
  // get, without a device being made.
  if (device == nullptr && context == nullptr) return S_FALSE;

  // Holds the device while the outputs are filled; after the return it lives on through what was
  // handed out.
  const ComPtr<Device11> created = Make<Device11>(hardware);
  if (device != nullptr) HandOut(created.Get(), device);
  // Goes through the public method, so this handing out is noted like a client's own call.
  if (context != nullptr) created->GetImmediateContext(context);
  return S_OK;
}

}  // namespace zev::emulator
