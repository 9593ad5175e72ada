#include "mft/adapters.h"

#include <dxgi.h>

#include "base/com_ptr.h"
#include "mft/com_check.h"
#include "settings.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"D3DDeviceManager";

// Leaves the host's window and floating-point mode alone.
constexpr DWORD kDX9Behavior =
    D3DCREATE_NOWINDOWCHANGES | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;

bool IsSupportedAdapter(IDXGIAdapter* pAdapter, const wchar_t* pTraceFormat) {
  DXGI_ADAPTER_DESC description = {};
  if (FAILED(pAdapter->GetDesc(&description))) return false;
  ZEV_TRACE(ZEV_TRACE_INFO, pTraceFormat, description.Description, description.DeviceId,
            description.AdapterLuid.LowPart, description.AdapterLuid.HighPart);
  return description.VendorId == kSupportedVendorId;
}

bool IsSuitableAdapter(IDXGIAdapter* pAdapter) {
  ComPtr<IDXGIOutput> pOutput;
  return IsSupportedAdapter(
             pAdapter, L"FindQORAdapter() Found adapter %s: deviceID=0x%x, AdapterLuid lowpart=0x%x, hipart=0x%x") &&
         pAdapter->EnumOutputs(0, &pOutput) != DXGI_ERROR_NOT_FOUND;
}

}  // namespace

HRESULT FindQORAdapter(ID3D11Device** ppDevice, ID3D11DeviceContext** ppContext) noexcept {
  ComPtr<IDXGIFactory> pFactory;
  MFT_RETURN_IF_FAILED(CreateDXGIFactory(IID_PPV_ARGS(&pFactory)), L"CreateDXGIFactory failed. Error:0x%x ");

  for (UINT index = 0;; ++index) {
    ComPtr<IDXGIAdapter> pAdapter;
    MFT_RETURN_IF_FAILED(pFactory->EnumAdapters(index, &pAdapter));
    if (!IsSuitableAdapter(pAdapter.Get())) continue;

    const D3D_FEATURE_LEVEL wantedLevel = D3D_FEATURE_LEVEL_11_0;
    D3D_FEATURE_LEVEL obtainedLevel;
    ComPtr<ID3D11Device> pDevice;
    ComPtr<ID3D11DeviceContext> pContext;
    if (FAILED(D3D11CreateDevice(pAdapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &wantedLevel, 1,
                                 D3D11_SDK_VERSION, &pDevice, &obtainedLevel, &pContext))) {
      continue;
    }
    if (ppDevice != nullptr) *ppDevice = pDevice.Detach();
    if (ppContext != nullptr) *ppContext = pContext.Detach();
    return S_OK;
  }
}

HRESULT FindQORAdapterDX9(IDirect3DDevice9Ex** ppDevice) noexcept {
  ComPtr<IDirect3D9Ex> pD3D9;
  const HRESULT created = Direct3DCreate9Ex(D3D_SDK_VERSION, &pD3D9);
  ZEV_CHECK_HRESULT(created, created, L"Direct3DCreate9Ex");

  HRESULT hr = D3DERR_NOTAVAILABLE;
  const UINT count = pD3D9->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < count && FAILED(hr); ++ordinal) {
    D3DADAPTER_IDENTIFIER9 identifier;
    ZEV_CHECK_HRESULT(pD3D9->GetAdapterIdentifier(ordinal, 0, &identifier), E_FAIL, L"pD3D9->GetAdapterIdentifier");
    D3DDISPLAYMODE mode;
    if (identifier.VendorId != kSupportedVendorId || FAILED(pD3D9->GetAdapterDisplayMode(ordinal, &mode))) continue;

    D3DPRESENT_PARAMETERS presentation = {.BackBufferFormat = D3DFMT_UNKNOWN,
                                          .SwapEffect = D3DSWAPEFFECT_DISCARD,
                                          .hDeviceWindow = GetDesktopWindow(),
                                          .Windowed = TRUE};
    hr = pD3D9->CreateDeviceEx(ordinal, D3DDEVTYPE_HAL, GetDesktopWindow(), kDX9Behavior, &presentation, nullptr,
                               ppDevice);
  }
  return hr;
}

bool IsOnSupportedAdapter(ID3D11Device* pDevice) noexcept {
  const ZEVCOMInterfacePtr_T<IDXGIDevice> pDXGIDevice(pDevice);
  ComPtr<IDXGIAdapter> pAdapter;
  return pDXGIDevice != nullptr && SUCCEEDED(pDXGIDevice->GetAdapter(&pAdapter)) &&
         IsSupportedAdapter(
             pAdapter.Get(),
             L"IsDeviceCorrect() Found adapter %s: deviceID=0x%x, AdapterLuid lowpart=0x%x, hipart=0x%x");
}

bool IsOnSupportedAdapter(IDirect3DDevice9* pDevice) noexcept {
  D3DDEVICE_CREATION_PARAMETERS creation;
  ComPtr<IDirect3D9> pD3D9;
  D3DADAPTER_IDENTIFIER9 identifier;
  return pDevice != nullptr && SUCCEEDED(pDevice->GetCreationParameters(&creation)) &&
         SUCCEEDED(pDevice->GetDirect3D(&pD3D9)) &&
         SUCCEEDED(pD3D9->GetAdapterIdentifier(creation.AdapterOrdinal, 0, &identifier)) &&
         identifier.VendorId == kSupportedVendorId;
}

}  // namespace zev
