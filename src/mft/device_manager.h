// The one place where a transform and its engines meet the pipeline's Direct3D device, or make one of their own when
// the pipeline hands over none. Any thread, but one at a time between Lock and Unlock: the transform lock sees to that.
#pragma once

#include <cstdint>

#include "base/sync.h"
#include "mft/com_object.h"
#include "mft/platform.h"

namespace zev {

class D3DDeviceManager : private GlobalRefCount {
 public:
  D3DDeviceManager() = default;
  ~D3DDeviceManager() { ReleaseManagers(); }

  // A manager's device is at hand only between the outermost Lock and its Unlock. Lock counts even when it fails, as a
  // nested one does.
  HRESULT Lock() noexcept;
  HRESULT Unlock() noexcept;

  // Both answer whether the manager differs from the held one. A new manager displaces the own devices.
  bool SetDXGIDeviceManager(IMFDXGIDeviceManager* pManager) noexcept;
  bool SetD3D9DeviceManager(IDirect3DDeviceManager9* pManager) noexcept;
  void ReleaseManagers() noexcept;

  // True once for each time that a Lock has found the pipeline's device replaced.
  bool IsDeviceChanged() noexcept;

  // E_FAIL without such a device.
  HRESULT GetDX11(ID3D11Device** ppDevice) noexcept;
  HRESULT GetDX9(IDirect3DDevice9** ppDevice, HANDLE* pHandle = nullptr) noexcept;

  // A device or a manager of that kind is held.
  bool HasDX11() noexcept;
  bool HasDX9() noexcept;

  // The device sits on an adapter of the supported maker.
  bool IsDeviceCorrect() noexcept;

  // False only for a buffer that is known to show a surface of some other device.
  bool IsBufferCompatibleWithCurrentDevice(IMFMediaBuffer* pBuffer) noexcept;

  // E_FAIL when such a device is held already.
  HRESULT CreateOwnDX11Device() noexcept;
  HRESULT CreateOwnDX9Device() noexcept;

 private:
  // What is held for one version of Direct3D.
  template <typename Manager, typename Device>
  struct Api {
    ComPtr<Manager> pManager;
    ComPtr<Device> pDevice;          // locked from the manager, or the own device
    ComPtr<Device> pPreviousDevice;  // held, so that a new device cannot come to lie at its address
  };

  template <typename Manager, typename Device>
  bool SetManager(Api<Manager, Device>& api, Manager* pManager);
  template <typename Manager, typename Device>
  HRESULT Open(Api<Manager, Device>& api, const wchar_t* pReopenFailure);
  template <typename Manager, typename Device>
  void Close(Api<Manager, Device>& api);

  HRESULT OpenOrCreateDevice();
  bool IsLockedDeviceCorrect() noexcept;

  ZEVCriticalSection m_Lock;
  Api<IDirect3DDeviceManager9, IDirect3DDevice9> m_DX9;
  Api<IMFDXGIDeviceManager, ID3D11Device> m_DX11;  // at most one of the two has a manager
  HANDLE m_hDevice = INVALID_HANDLE_VALUE;
  int32_t m_LockCount = 0;
  bool m_bDeviceChanged = false;

  // The devices for which IsLockedDeviceCorrect found its answer. Only compared: the last device locked from a manager
  // is held as the previous one, and an own device as the current one, so no other can come to lie at their addresses.
  struct CheckedDevices {
    ID3D11Device* pDX11 = nullptr;
    IDirect3DDevice9* pDX9 = nullptr;
    bool correct = false;
  } m_Checked;
};

// Keeps the device locked for a scope. Whether there is one shows in GetDX11 and GetDX9.
class [[nodiscard]] D3DDeviceLocker : private GlobalRefCount {
 public:
  explicit D3DDeviceLocker(D3DDeviceManager* pManager) noexcept : m_pManager(pManager) { m_pManager->Lock(); }
  ~D3DDeviceLocker() { m_pManager->Unlock(); }

  HRESULT GetDX9(IDirect3DDevice9** ppDevice, HANDLE* pHandle = nullptr) const noexcept {
    return m_pManager->GetDX9(ppDevice, pHandle);
  }

 private:
  D3DDeviceManager* m_pManager;
};

}  // namespace zev
