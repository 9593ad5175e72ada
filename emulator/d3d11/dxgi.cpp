/*
 * Serves the DXGI chain from factory to adapter to output. CreateDxgiFactory makes a factory that
 * takes its own list of adapters from the settings, and EnumAdapters wraps one entry of that list
 * in a new DxgiAdapter. The adapter then answers from the entry it holds, so a later change of the
 * settings does not reach it.
 */
#include "emulator/d3d11/dxgi.h"

#include <iterator>
#include <utility>
#include <vector>

#include "emulator/core/settings.h"
#include "emulator/entry_points.h"

namespace zev::emulator {
namespace {

class DxgiOutput final : public Object<IDXGIOutput> {
 public:
  DxgiOutput() : Object("IDXGIOutput") {}
};

class DxgiFactory final : public Object<IDXGIFactory1> {
 public:
  // The temporary from LockSettings lives until the end of the initialiser, so the list is copied
  // before it goes.
  DxgiFactory() : Object("IDXGIFactory"), m_adapters(LockSettings()->adapters) {}

  HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter** adapter) override {
    constexpr auto kCall = "IDXGIFactory::EnumAdapters";
    // Comes before Enter, so the caller's pointer has been dealt with even when Enter fails.
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, adapter));
    ZEV_RETURN_IF_FAILED(Enter(kCall, {{"index", index}}));
    // With two adapters, indexes 0 and 1 succeed and 2 gives DXGI_ERROR_NOT_FOUND, by which
    // clients end their enumeration. Asking twice for one index makes two objects.
    return index < m_adapters.size() ? Create<DxgiAdapter>(adapter, m_adapters[index]) : DXGI_ERROR_NOT_FOUND;
  }

 private:
  std::vector<Adapter> m_adapters;
};

}  // namespace

DxgiAdapter::DxgiAdapter(Adapter adapter) : Object("IDXGIAdapter"), m_adapter(std::move(adapter)) {}

HRESULT DxgiAdapter::EnumOutputs(UINT index, IDXGIOutput** output) {
  constexpr auto kCall = "IDXGIAdapter::EnumOutputs";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, output));
  ZEV_RETURN_IF_FAILED(Enter(kCall, {{"index", index}}));
  // An adapter has one output or none, so index 1 is not found even where hasOutput is set.
  return index == 0 && m_adapter.hasOutput ? Create<DxgiOutput>(output) : DXGI_ERROR_NOT_FOUND;
}

HRESULT DxgiAdapter::GetDesc(DXGI_ADAPTER_DESC* description) {
  constexpr auto kCall = "IDXGIAdapter::GetDesc";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, description));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  // Given an explicit length, the conversion adds no terminator. Of the 128 characters in the
  // field it may fill 127, which leaves the last one for the terminator.
  MultiByteToWideChar(CP_UTF8, 0, m_adapter.description.data(), static_cast<int>(m_adapter.description.size()),
                      description->Description, static_cast<int>(std::size(description->Description)) - 1);
  description->VendorId = m_adapter.vendorId;
  description->DeviceId = m_adapter.deviceId;
  description->AdapterLuid = m_adapter.luid;
  return S_OK;
}

HRESULT CreateDxgiFactory(REFIID iid, void** factory) {
  constexpr auto kCall = "CreateDXGIFactory";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, factory));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  // QueryInterface takes the client's reference before the temporary gives up its own. If the
  // interface is not supported, the factory goes away with the temporary.
  return Make<DxgiFactory>()->QueryInterface(iid, factory);
}

}  // namespace zev::emulator
