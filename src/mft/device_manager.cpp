#include "mft/device_manager.h"

#include <versionhelpers.h>

#include <utility>

#include "base/trace_impl.h"
#include "mft/adapters.h"
#include "mft/com_check.h"
#include "mft/media_buffer.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"D3DDeviceManager";

HRESULT LockDevice(IMFDXGIDeviceManager* pManager, HANDLE handle, ComPtr<ID3D11Device>& pDevice) {
  return pManager->LockDevice(handle, IID_PPV_ARGS(&pDevice), TRUE);
}

HRESULT LockDevice(IDirect3DDeviceManager9* pManager, HANDLE handle, ComPtr<IDirect3DDevice9>& pDevice) {
  return pManager->LockDevice(handle, &pDevice, TRUE);
}

// Leaves no handle behind when it fails.
template <typename Manager>
HRESULT OpenHandle(Manager* pManager, HANDLE& handle) {
  const HRESULT hr = pManager->OpenDeviceHandle(&handle);
  if (FAILED(hr)) handle = INVALID_HANDLE_VALUE;
  return hr;
}

}  // namespace

template <typename Manager, typename Device>
HRESULT D3DDeviceManager::Open(Api<Manager, Device>& api, const wchar_t* pReopenFailure) {
  if (m_hDevice != INVALID_HANDLE_VALUE) return E_FAIL;
  Manager* const pManager = api.pManager.Get();

  HRESULT hr = OpenHandle(pManager, m_hDevice);
  if (SUCCEEDED(hr)) hr = LockDevice(pManager, m_hDevice, api.pDevice);
  if (hr == MF_E_DXGI_NEW_VIDEO_DEVICE) {  // DXVA2_E_NEW_VIDEO_DEVICE has the same value
    hr = pManager->CloseDeviceHandle(std::exchange(m_hDevice, INVALID_HANDLE_VALUE));
    if (SUCCEEDED(hr)) hr = OpenHandle(pManager, m_hDevice);
    MFT_REFUSE_IF(FAILED(hr), hr, pReopenFailure);
    hr = LockDevice(pManager, m_hDevice, api.pDevice);
  }
  // A failure says nothing about the device: forgetting the previous one here would hide its replacement.
  if (FAILED(hr)) return hr;

  if (api.pPreviousDevice != nullptr && api.pPreviousDevice != api.pDevice) m_bDeviceChanged = true;
  api.pPreviousDevice = api.pDevice;
  return hr;
}

template <typename Manager, typename Device>
void D3DDeviceManager::Close(Api<Manager, Device>& api) {
  if (api.pManager == nullptr || m_hDevice == INVALID_HANDLE_VALUE) return;
  if (api.pDevice != nullptr) api.pManager->UnlockDevice(m_hDevice, TRUE);
  api.pManager->CloseDeviceHandle(std::exchange(m_hDevice, INVALID_HANDLE_VALUE));
  api.pDevice = nullptr;
}

template <typename Manager, typename Device>
bool D3DDeviceManager::SetManager(Api<Manager, Device>& api, Manager* pManager) {
  ZEVLock lock(&m_Lock);
  if (api.pManager == pManager) return false;
  ReleaseManagers();
  api.pManager = pManager;
  m_DX9.pDevice = nullptr;
  m_DX11.pDevice = nullptr;  // an own device ends here, and a new one may get its address
  m_Checked = {};
  return true;
}

HRESULT D3DDeviceManager::OpenOrCreateDevice() {
  if (m_DX9.pManager != nullptr) return Open(m_DX9, L"ERROR: OpenDX9() failed to open new device\n");
  if (m_DX11.pManager != nullptr) return Open(m_DX11, L"ERROR: OpenDX11() failed to open new device\n");
  if (m_DX9.pDevice != nullptr || m_DX11.pDevice != nullptr) return S_OK;
  if (IsWindows8OrGreater() && SUCCEEDED(CreateOwnDX11Device())) return S_OK;
  return CreateOwnDX9Device();
}

HRESULT D3DDeviceManager::Lock() noexcept {
  ZEVLock lock(&m_Lock);
  const HRESULT hr = OpenOrCreateDevice();
  if (!IsLockedDeviceCorrect()) ZEV_TRACE(ZEV_TRACE_WARNING, L"D3DDeviceManager::Lock(): not QOR device!");
  ++m_LockCount;
  return hr;
}

// A device stays on its adapter, and asking the adapter costs more than the rest of a frame's locks. It is asked again
// for new devices, and whenever the trace takes the line with which the answer is found.
bool D3DDeviceManager::IsLockedDeviceCorrect() noexcept {
  const CheckedDevices devices = {m_DX11.pDevice.Get(), m_DX9.pDevice.Get()};
  if (devices.pDX11 != m_Checked.pDX11 || devices.pDX9 != m_Checked.pDX9 || IsTraceLevelAdmitted(ZEV_TRACE_INFO)) {
    m_Checked = {devices.pDX11, devices.pDX9, IsDeviceCorrect()};
  }
  return m_Checked.correct;
}

HRESULT D3DDeviceManager::Unlock() noexcept {
  ZEVLock lock(&m_Lock);
  if (--m_LockCount == 0) {
    Close(m_DX9);
    Close(m_DX11);
  }
  return S_OK;
}

bool D3DDeviceManager::SetDXGIDeviceManager(IMFDXGIDeviceManager* pManager) noexcept {
  return SetManager(m_DX11, pManager);
}

bool D3DDeviceManager::SetD3D9DeviceManager(IDirect3DDeviceManager9* pManager) noexcept {
  return SetManager(m_DX9, pManager);
}

void D3DDeviceManager::ReleaseManagers() noexcept {
  ZEVLock lock(&m_Lock);
  Close(m_DX9);
  m_DX9.pManager = nullptr;
  Close(m_DX11);
  m_DX11.pManager = nullptr;
}

bool D3DDeviceManager::IsDeviceChanged() noexcept {
  ZEVLock lock(&m_Lock);
  return std::exchange(m_bDeviceChanged, false);
}

HRESULT D3DDeviceManager::GetDX11(ID3D11Device** ppDevice) noexcept {
  if (ppDevice == nullptr) return E_INVALIDARG;
  ZEVLock lock(&m_Lock);
  m_DX11.pDevice.CopyTo(ppDevice);
  return *ppDevice != nullptr ? S_OK : E_FAIL;
}

HRESULT D3DDeviceManager::GetDX9(IDirect3DDevice9** ppDevice, HANDLE* pHandle) noexcept {
  if (ppDevice == nullptr) return E_INVALIDARG;
  ZEVLock lock(&m_Lock);
  m_DX9.pDevice.CopyTo(ppDevice);
  if (*ppDevice == nullptr) return E_FAIL;
  if (pHandle != nullptr) *pHandle = m_hDevice;
  return S_OK;
}

bool D3DDeviceManager::HasDX11() noexcept {
  ZEVLock lock(&m_Lock);
  return m_DX11.pDevice != nullptr || m_DX11.pManager != nullptr;
}

bool D3DDeviceManager::HasDX9() noexcept {
  ZEVLock lock(&m_Lock);
  return m_DX9.pDevice != nullptr || m_DX9.pManager != nullptr;
}

bool D3DDeviceManager::IsDeviceCorrect() noexcept {
  ZEVLock lock(&m_Lock);
  return IsOnSupportedAdapter(m_DX11.pDevice.Get()) || IsOnSupportedAdapter(m_DX9.pDevice.Get());
}

bool D3DDeviceManager::IsBufferCompatibleWithCurrentDevice(IMFMediaBuffer* pBuffer) noexcept {
  ZEVLock lock(&m_Lock);
  const D3DDeviceLocker locker(this);

  if (const ComPtr<ID3D11Texture2D> pTexture = GetBufferTexture(pBuffer).pTexture; pTexture != nullptr) {
    ComPtr<ID3D11Device> pOwner;
    pTexture->GetDevice(&pOwner);
    return pOwner == nullptr || pOwner == m_DX11.pDevice;
  }
  ComPtr<IDirect3DSurface9> pSurface;
  const HRESULT hr = GetBufferSurface(pBuffer, &pSurface);
  // Only before Windows 6.2 are the frames Direct3D 9 surfaces even beside a Direct3D 11 device.
  if (HasDX11()) return FAILED(hr) || !IsWindows8OrGreater();
  if (!HasDX9()) return true;
  MFT_REFUSE_IF(FAILED(hr), true,
                L"D3DDeviceManager::IsBufferCompatibleWithCurrentDevice(): MFGetService(MR_BUFFER_SERVICE) failed "
                L"HRESULT(0x%X)",
                hr);
  ComPtr<IDirect3DDevice9> pOwner;
  return FAILED(pSurface->GetDevice(&pOwner)) || pOwner == m_DX9.pDevice;
}

HRESULT D3DDeviceManager::CreateOwnDX11Device() noexcept {
  ZEVLock lock(&m_Lock);
  if (m_DX11.pDevice != nullptr) return E_FAIL;
  const HRESULT hr = FindQORAdapter(&m_DX11.pDevice, nullptr);
  MFT_REFUSE_IF(FAILED(hr), hr, L"ERROR: Failed to create ID3D11DeviceContext\n");
  return hr;
}

HRESULT D3DDeviceManager::CreateOwnDX9Device() noexcept {
  ZEVLock lock(&m_Lock);
  if (m_DX9.pDevice != nullptr) return E_FAIL;
  ComPtr<IDirect3DDevice9Ex> pDevice;
  MFT_RETURN_IF_FAILED(FindQORAdapterDX9(&pDevice));
  m_DX9.pDevice = pDevice;
  return S_OK;
}

}  // namespace zev
