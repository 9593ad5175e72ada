// As much of the enhanced video renderer as a client needs to borrow its Direct3D 9 device manager.
#include <utility>

#include "emulator/control.h"
#include "emulator/core/object.h"
#include "emulator/entry_points.h"

namespace zev::emulator {
namespace {

constexpr GUID kRendererClass = {0xFA10746C, 0x9B63, 0x4B6C, {0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56}};
constexpr GUID kAccelerationService = {0xEFEF5175, 0x5C7D, 0x4CE2, {0xBB, 0xBD, 0x34, 0xFF, 0x8B, 0xCA, 0x65, 0x54}};

// The manager is given its device here, because OpenDeviceHandle fails with
// DXVA2_E_NOT_INITIALIZED until ResetDevice has succeeded. The local reference to the device may
// then go, as the manager's state holds its own.
HRESULT CreateManagerWithDevice(IDirect3DDeviceManager9** manager) {
  ComPtr<IDirect3D9Ex> direct3d;
  ZEV_RETURN_IF_FAILED(CreateDirect3D9Ex(D3D_SDK_VERSION, &direct3d));
  D3DPRESENT_PARAMETERS presentation = {};
  presentation.SwapEffect = D3DSWAPEFFECT_COPY;
  presentation.Windowed = TRUE;
  ComPtr<IDirect3DDevice9> device;
  // The device is shared through the manager by threads that the renderer does not control, so
  // Direct3D has to serialise calls itself, which D3DCREATE_MULTITHREADED asks for.
  ZEV_RETURN_IF_FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                              D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                              &presentation, &device));
  UINT token = 0;
  ZEV_RETURN_IF_FAILED(CreateDeviceManager(&token, manager));
  return (*manager)->ResetDevice(device.Get(), token);
}

class VideoRenderer final : public Object<IBaseFilter, IMFGetService> {
 public:
  explicit VideoRenderer(ComPtr<IDirect3DDeviceManager9> manager)
      : Object("IBaseFilter"), m_pManager(std::move(manager)) {}

  HRESULT STDMETHODCALLTYPE GetService(REFGUID service, REFIID iid, void** object) override {
    constexpr auto kCall = "IMFGetService::GetService";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, object));
    ZEV_RETURN_IF_FAILED(Enter(kCall));
    // The manager is the one object on offer, under this one service; whether it has the wanted
    // interface is left to its QueryInterface.
    return service == kAccelerationService ? m_pManager->QueryInterface(iid, object) : E_NOINTERFACE;
  }

 private:
  ComPtr<IDirect3DDeviceManager9> m_pManager;
};

class VideoRendererFactory final : public Object<IClassFactory> {
 public:
  VideoRendererFactory() : Object("IClassFactory") {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    constexpr auto kCall = "IClassFactory::CreateInstance";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, object));
    ZEV_RETURN_IF_FAILED(Enter(kCall));
    // Refused before any Direct3D work. Past this point each instance gets a device and a manager
    // of its own, so two renderers share neither.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ComPtr<IDirect3DDeviceManager9> manager;
    ZEV_RETURN_IF_FAILED(CreateManagerWithDevice(&manager));
    return Make<VideoRenderer>(std::move(manager))->QueryInterface(iid, object);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL /*lock*/) override { return S_OK; }
};

}  // namespace

ScopedVideoRenderer::ScopedVideoRenderer() {
  // COM takes its own reference to the factory, so none is kept here. REGCLS_MULTIPLEUSE lets one
  // registration serve any number of creations, until the destructor revokes it.
  if (FAILED(CoRegisterClassObject(kRendererClass, Make<VideoRendererFactory>()->Identity(), CLSCTX_INPROC_SERVER,
                                   REGCLS_MULTIPLEUSE, &m_registration))) {
    Misuse("ScopedVideoRenderer", "the thread is in no COM apartment, or has a renderer already");
  }
}

ScopedVideoRenderer::~ScopedVideoRenderer() {
  // A zero cookie means that there is no registration to revoke. COM wants the revocation in the
  // apartment that registered the class.
  if (m_registration != 0) CoRevokeClassObject(m_registration);
}

}  // namespace zev::emulator
