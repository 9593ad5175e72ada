// The context's life and its devices. This is the only place that names the concrete ones.
#include "base/check.h"
#include "context/context_impl.h"
#include "devices/d3d11/device_dx11_impl.h"
#include "devices/d3d9/device_dx9_impl.h"
#include "devices/host/device_host_impl.h"
#include "devices/opencl/create_device.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVContextImpl";

// Reserved beside OpenGL and Gralloc: it has neither a name nor a device.
constexpr auto kUnnamedMemoryType = static_cast<ZEV_MEMORY_TYPE>(6);

// A device's creator, and the text under which its failure is traced.
template <typename Device>
struct DeviceCreator {
  // Hands back a new device that still has to be initialised; InitDevice does both in turn.
  ZEV_RESULT (*create)(ZEVContextEx*, Device**);
  const wchar_t* text;
};

constexpr DeviceCreator<ZEVDeviceDX9> kDX9{ZEVCreateDeviceDX9, L"ZEVCreateDeviceDX9(this, &pDeviceDX9)"};
constexpr DeviceCreator<ZEVDeviceDX11> kDX11{ZEVCreateDeviceDX11, L"ZEVCreateDeviceDX11(this, &pDeviceDX11)"};
constexpr DeviceCreator<ZEVDeviceCompute> kOpenCL{ZEVCreateDeviceOpenCL,
                                                  L"ZEVCreateDeviceOpenCL(this, &pDeviceOpenCL)"};
constexpr DeviceCreator<ZEVDeviceCompute> kPYN_DX9{ZEVCreateDevicePYN_DX9,
                                                   L"ZEVCreateDevicePYN_DX9(this, &pDevicePYN)"};
constexpr DeviceCreator<ZEVDeviceCompute> kPYN_DX11{ZEVCreateDevicePYN_DX11,
                                                    L"ZEVCreateDevicePYN_DX11(this, &pDevicePYN)"};

// InitOpenCL with a null queue comes down to the same call on its own device.
ZEV_RESULT InitWithOwnQueue(ZEVDeviceCompute* pDevice) { return pDevice->Init(nullptr); }

// `without` is the answer when there is no device. Each caller picks its own.
ZEV_RESULT LockDevice(ZEVDevice* pDevice, ZEV_RESULT without) { return pDevice != nullptr ? pDevice->Lock() : without; }

ZEV_RESULT UnlockDevice(ZEVDevice* pDevice, ZEV_RESULT without) {
  return pDevice != nullptr ? pDevice->Unlock() : without;
}

}  // namespace

// The result is nulled before anything can fail, so the caller never finds an old pointer there
// after an error. On success the caller owns the one reference that Detach gives up.
ZEV_RESULT ZEVCreateContext(ZEVContext** ppContext) noexcept try {
  ZEV_CHECK_POINTER(ppContext);
  *ppContext = nullptr;
  *ppContext = ZEVMakeObject<ZEVContextImpl>().Detach();
  return ZEV_OK;
} catch (...) {
  ZEV_REPORT(Condition, 0, L"(*ppContext = new ZEVContextImpl) != NULL");
  return ZEVResultFromException();
}

// The body runs while the lock and the device pointers are still whole, which Terminate needs.
ZEVContextImpl::~ZEVContextImpl() { ZEVContextImpl::Terminate(); }

ZEV_RESULT ZEVContextImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVContext, ZEVContextEx, ZEVPropertyStorage>(this, iid, ppInterface);
}

// Gives up the context's own references; a device that others hold lives on. May be called
// repeatedly, and afterwards every device can be initialised again.
ZEV_RESULT ZEVContextImpl::Terminate() {
  const ZEVLock lock(&m_lock);
  m_pDeviceDX9 = nullptr;
  m_pDeviceDX11 = nullptr;
  m_pDeviceOpenCL = nullptr;
  m_pDevicePYN_DX9 = nullptr;
  m_pDevicePYN_DX11 = nullptr;
  m_pDeviceHost = nullptr;
  return ZEV_OK;
}

template <typename Device, typename Creator, typename Initialiser>
ZEV_RESULT ZEVContextImpl::InitDevice(ZEVInterfacePtr_T<Device>* pField, const Creator& creator, Initialiser initialise,
                                      const wchar_t* initialiseText) {
  // Held from the test to the assignment, so that two threads cannot both create the same device.
  const ZEVLock lock(&m_lock);
  // The first device stays. To replace it, call Terminate before.
  if (*pField) return ZEV_ALREADY_INITIALIZED;
  ZEVInterfacePtr_T<Device> pDevice;
  ZEV_CHECK_RESULT(creator.create(this, pDevice.Receive()), creator.text);
  // The field is set only after this has succeeded. A device that fails here is released with the
  // local pointer, the field stays null, and a later call may try again.
  ZEV_CHECK_RESULT(initialise(pDevice.Get()), initialiseText);
  *pField = std::move(pDevice);
  return ZEV_OK;
}

ZEV_RESULT ZEVContextImpl::InitDX9(IDirect3DDevice9* pDX9Device) {
  const auto initialise = [=](ZEVDeviceDX9* pDevice) { return pDevice->Init(pDX9Device); };
  return InitDevice(&m_pDeviceDX9, kDX9, initialise, L"pDeviceDX9->Init(pDX9Device)");
}

ZEV_RESULT ZEVContextImpl::InitDX11(ID3D11Device* pDX11Device, ZEV_DX_VERSION dxVersionRequired) {
  const auto initialise = [=](ZEVDeviceDX11* pDevice) { return pDevice->Init(pDX11Device, dxVersionRequired); };
  return InitDevice(&m_pDeviceDX11, kDX11, initialise, L"pDeviceDX11->Init(pDX11Device, dxVersionRequired)");
}

ZEV_RESULT ZEVContextImpl::InitOpenCL(void* pCommandQueue) {
  const auto initialise = [=](ZEVDeviceCompute* pDevice) {
    // The caller must pass a real cl_command_queue or null, as nothing can check what lies behind
    // a void pointer.
    return pDevice->Init(static_cast<cl_command_queue>(pCommandQueue));
  };
  return InitDevice(&m_pDeviceOpenCL, kOpenCL, initialise, L"pDeviceOpenCL->Init(pCommandQueue)");
}

ZEV_RESULT ZEVContextImpl::InitPYN_DX9() {
  return InitDevice(&m_pDevicePYN_DX9, kPYN_DX9, InitWithOwnQueue, L"pDevicePYN->Init(NULL)");
}

ZEV_RESULT ZEVContextImpl::InitPYN_DX11() {
  return InitDevice(&m_pDevicePYN_DX11, kPYN_DX11, InitWithOwnQueue, L"pDevicePYN->Init(NULL)");
}

ZEV_RESULT ZEVContextImpl::InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo, bool dx9, bool dx11, bool opencl,
                                               bool /*reserved*/, bool pynDX9, bool pynDX11) {
  // Old devices go first, or each step below would answer ZEV_ALREADY_INITIALIZED and keep them.
  Terminate();
  // Generic, because the two Direct3D devices have different types but take the same call.
  const auto onAdapter = [=](auto* pDevice) { return pDevice->InitFromAdapterInfo(pAdapterInfo); };

  // A compute device binds to the Direct3D devices that exist by then. The context is of use without it.
  if (dx9) {
    const ZEV_RESULT result =
        InitDevice(&m_pDeviceDX9, kDX9, onAdapter, L"pDeviceDX9->InitFromAdapterInfo(pAdapterInfo)");
    // A Direct3D device that was asked for is required, so its failure ends the setup. Devices
    // made before it stay: if DX11 fails, DX9 is still there until Terminate.
    if (result != ZEV_OK) return result;
  }
  // Runs after the DX9 step, as it needs that device to exist. Its result is dropped on purpose,
  // like those of the other compute devices.
  if (pynDX9) InitPYN_DX9();
  if (dx11) {
    const ZEV_RESULT result =
        InitDevice(&m_pDeviceDX11, kDX11, onAdapter, L"pDeviceDX11->InitFromAdapterInfo(pAdapterInfo)");
    if (result != ZEV_OK) return result;
  }
  if (pynDX11) InitPYN_DX11();
  // Comes last, when both Direct3D devices that were asked for exist.
  if (opencl) InitOpenCL(nullptr);
  // Says nothing about the compute devices. GetDevice answers null for one that could not be set
  // up.
  return ZEV_OK;
}

// Null for a device that was not initialised. The lock covers the lookup only, not what the caller
// then does with the device.
ZEVDevice* ZEVContextImpl::GetDevice(ZEV_MEMORY_TYPE type) {
  const ZEVLock lock(&m_lock);
  switch (type) {
    // GetDeviceHost takes the same lock again, so the lock has to allow a second entry by its own
    // thread.
    case ZEV_MEMORY_HOST: return GetDeviceHost();
    case ZEV_MEMORY_DX9: return m_pDeviceDX9;
    case ZEV_MEMORY_DX11: return m_pDeviceDX11;
    case ZEV_MEMORY_OPENCL: return m_pDeviceOpenCL;
    case ZEV_MEMORY_PYN_DX9: return m_pDevicePYN_DX9;
    case ZEV_MEMORY_PYN_DX11: return m_pDevicePYN_DX11;
    case ZEV_MEMORY_OPENGL:
    case ZEV_MEMORY_GRALLOC: return nullptr;
    default:
      // The reserved type gets its null without a trace; only values outside the known ones are
      // reported.
      if (type != kUnnamedMemoryType) ZEV_TRACE(ZEV_TRACE_ERROR, L"GetDevice: Unknown memory type '%d'", type);
      return nullptr;
  }
}

ZEVDevice* ZEVContextImpl::GetDeviceHost() {
  const ZEVLock lock(&m_lock);
  // Made at first use and under the lock, so that all threads share one. After Terminate the next
  // call makes a new one.
  if (!m_pDeviceHost) ZEVCreateDeviceHost(this, m_pDeviceHost.Receive());
  return m_pDeviceHost;
}

IDirect3DDevice9* ZEVContextImpl::GetDX9(ZEV_DX_VERSION version) {
  // The local pointer holds a reference, so the device outlives this call even if another thread
  // runs Terminate meanwhile.
  const ZEVDeviceDX9Ptr pDevice = GetDeviceDX9();
  return pDevice ? pDevice->GetDX9(version) : nullptr;
}

ID3D11Device* ZEVContextImpl::GetDX11(ZEV_DX_VERSION dxVersionRequired) {
  const ZEVDeviceDX11Ptr pDevice = GetDeviceDX11();
  return pDevice ? pDevice->GetDX11(dxVersionRequired) : nullptr;
}

void* ZEVContextImpl::GetOpenCLContext() {
  // Held by a reference for the length of the call, as are the devices in the two methods below.
  const ZEVDeviceComputePtr pDevice = GetDeviceOpenCL();
  return pDevice ? pDevice->GetNativeContext() : nullptr;
}

void* ZEVContextImpl::GetOpenCLCommandQueue() {
  const ZEVDeviceComputePtr pDevice = GetDeviceOpenCL();
  return pDevice ? pDevice->GetNativeCommandQueue() : nullptr;
}

void* ZEVContextImpl::GetOpenCLDeviceID() {
  const ZEVDeviceComputePtr pDevice = GetDeviceOpenCL();
  return pDevice ? pDevice->GetNativeDevice() : nullptr;
}

// Without the device the answers differ from one to the next, and other modules may rely on each.
ZEV_RESULT ZEVContextImpl::LockDX9() { return LockDevice(GetDeviceDX9(), ZEV_NOT_INITIALIZED); }
ZEV_RESULT ZEVContextImpl::UnlockDX9() { return UnlockDevice(GetDeviceDX9(), ZEV_NOT_INITIALIZED); }
// A caller that tests for a missing device must expect another code here than from UnlockDX11.
ZEV_RESULT ZEVContextImpl::LockDX11() { return LockDevice(GetDeviceDX11(), ZEV_NOT_IMPLEMENTED); }
ZEV_RESULT ZEVContextImpl::UnlockDX11() { return UnlockDevice(GetDeviceDX11(), ZEV_NOT_INITIALIZED); }
// Without OpenCL the lock and unlock pair succeeds and does nothing, so callers need not ask first
// whether the device exists.
ZEV_RESULT ZEVContextImpl::LockOpenCL() { return LockDevice(GetDeviceOpenCL(), ZEV_OK); }
ZEV_RESULT ZEVContextImpl::UnlockOpenCL() { return UnlockDevice(GetDeviceOpenCL(), ZEV_OK); }

}  // namespace zev
