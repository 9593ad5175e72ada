// The Direct3D 9 device manager, through which the parts of a pipeline share one device. For any thread.
#include <map>
#include <utility>

#include "emulator/core/guarded.h"
#include "emulator/core/object.h"
#include "emulator/entry_points.h"

namespace zev::emulator {
namespace {

// One fixed token serves every manager: CreateDeviceManager hands it out, and ResetDevice refuses
// any other value.
constexpr UINT kResetToken = 0x7E5E7;

class DeviceManager final : public Object<IDirect3DDeviceManager9> {
 public:
  DeviceManager() : Object("IDirect3DDeviceManager9") {}

  ~DeviceManager() override {
    if (!m_state.Lock()->handles.empty()) Misuse("IDirect3DDeviceManager9::Release", "a device handle is still open");
  }

  HRESULT STDMETHODCALLTYPE ResetDevice(IDirect3DDevice9* device, UINT token) override {
    ZEV_RETURN_IF_FAILED(Enter("IDirect3DDeviceManager9::ResetDevice"));
    if (device == nullptr || token != kResetToken) return E_INVALIDARG;
    const auto state = m_state.Lock();
    // Every handle opened so far turns stale, so Check answers DXVA2_E_NEW_VIDEO_DEVICE for it
    // until the client closes it and opens another. Its locks stay counted and still have to be
    // given up.
    state->device = device;
    for (auto& [handle, opened] : state->handles) opened.stale = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* handle) override {
    constexpr auto kCall = "IDirect3DDeviceManager9::OpenDeviceHandle";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, handle));
    ZEV_RETURN_IF_FAILED(Enter(kCall));
    const auto state = m_state.Lock();
    if (state->device.Get() == nullptr) return DXVA2_E_NOT_INITIALIZED;
    *handle = ULongToHandle(++state->lastHandle);
    state->handles[*handle] = {};
    return S_OK;
  }

  // Closing a handle gives up its locks.
  HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE handle) override {
    // The result is kept rather than returned at once: the handle and its locks must go even when
    // Enter reports a failure, or other threads would go on waiting for a lock that is never given
    // up.
    const HRESULT result = Enter("IDirect3DDeviceManager9::CloseDeviceHandle");
    const auto state = m_state.Lock();
    const auto found = state->handles.find(handle);
    if (found == state->handles.end()) return E_HANDLE;
    DropLocks(*state, found->second, found->second.locks);
    state->handles.erase(found);
    return result;
  }

  HRESULT STDMETHODCALLTYPE TestDevice(HANDLE handle) override {
    ZEV_RETURN_IF_FAILED(Enter("IDirect3DDeviceManager9::TestDevice"));
    return m_state.Lock()->Check(handle);
  }

  // The lock belongs to a thread, which may take it again.
  HRESULT STDMETHODCALLTYPE LockDevice(HANDLE handle, IDirect3DDevice9** device, BOOL block) override {
    constexpr auto kCall = "IDirect3DDeviceManager9::LockDevice";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, device));
    ZEV_RETURN_IF_FAILED(Enter(kCall, {{"block", block}}));
    const auto state = m_state.Lock();
    // The owner matters only while the lock count is above 0, so the thread id left behind by the
    // last unlock bars nobody. Waking up does not mean that the lock is free, since another thread
    // may have taken it first; hence the loop.
    while (state->locks != 0 && state->lockOwner != GetCurrentThreadId()) {
      if (block == FALSE) return DXVA2_E_VIDEO_DEVICE_LOCKED;
      state.Wait(m_unlocked);
    }
    // Checked after the wait, because the handle may have been closed or the device reset
    // meanwhile. Success also means that the lookup by handle below finds an entry instead of
    // inserting one.
    ZEV_RETURN_IF_FAILED(state->Check(handle));
    state->lockOwner = GetCurrentThreadId();
    ++state->locks;
    ++state->handles[handle].locks;
    return HandOut(state->device.Get(), device);
  }

  // A client may unlock after a lock that failed, to keep its own calls in pairs.
  HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE handle, BOOL /*saveState*/) override {
    const HRESULT result = Enter("IDirect3DDeviceManager9::UnlockDevice");
    const auto state = m_state.Lock();
    const auto found = state->handles.find(handle);
    if (found == state->handles.end()) return E_HANDLE;
    if (found->second.locks == 0) return E_INVALIDARG;
    DropLocks(*state, found->second, 1);
    return result;
  }

  HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE handle, REFIID iid, void** service) override {
    constexpr auto kCall = "IDirect3DDeviceManager9::GetVideoService";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, service));
    ZEV_RETURN_IF_FAILED(Enter(kCall));
    const auto state = m_state.Lock();
    ZEV_RETURN_IF_FAILED(state->Check(handle));
    return CreateVideoService(state->device.Get(), iid, service);
  }

 private:
  struct OpenHandle {
    bool stale = false;  // the device was reset since
    int locks = 0;
  };

  struct State {
    ComPtr<IDirect3DDevice9> device;
    std::map<HANDLE, OpenHandle> handles;
    // Incremented before use, so the first handle is 1, and closing a handle does not free its
    // number for the next one.
    ULONG lastHandle = 0;
    DWORD lockOwner = 0;
    int locks = 0;

    [[nodiscard]] HRESULT Check(HANDLE handle) const {
      const auto found = handles.find(handle);
      if (found == handles.end()) return E_HANDLE;
      return found->second.stale ? DXVA2_E_NEW_VIDEO_DEVICE : S_OK;
    }
  };

  // Keeps state.locks equal to the sum of the locks of all handles. Waiters wake only when that
  // sum drops to 0: with 2 locks through one handle and 1 through another, closing the first
  // leaves 1 and wakes nobody, and unlocking the second wakes them all. Closing a handle that has
  // no locks passes a count of 0 and wakes nobody.
  void DropLocks(State& state, OpenHandle& handle, int count) {
    handle.locks -= count;
    state.locks -= count;
    if (count != 0 && state.locks == 0) WakeAllConditionVariable(&m_unlocked);
  }

  Guarded<State> m_state;
  CONDITION_VARIABLE m_unlocked = CONDITION_VARIABLE_INIT;
};

}  // namespace

HRESULT CreateDeviceManager(UINT* resetToken, IDirect3DDeviceManager9** manager) {
  constexpr auto kCall = "DXVA2CreateDirect3DDeviceManager9";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, resetToken, manager));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  *resetToken = kResetToken;
  return Create<DeviceManager>(manager);
}

}  // namespace zev::emulator
