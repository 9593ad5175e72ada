// Creating and adopting the native device, and allocating and attaching surfaces.
#include "devices/d3d9/device_dx9_impl.h"

#include <cwchar>
#include <iterator>
#include <string_view>

#include "base/check.h"
#include "base/text.h"
#include "devices/d3d/native_surface.h"
#include "devices/d3d/private_data.h"

namespace zev {
namespace {

// Gives a ZEV device its native Direct3D 9 device, created on a chosen adapter or handed in by the
// caller, and provides surfaces on it. Both ways in end in Init, which stores the native device,
// drops pooled surfaces of an earlier one and reads the adapter's description. CreateSurface
// translates the framework's format into a NativeLayout, asks the pool for a surface of that shape
// and otherwise goes through CreateNativeSurface. That method makes a plain surface, makes a
// shared one or opens an existing resource, depending on m_pD3DDeviceEx and the handle.
// AttachInnerSurface works the other way round and describes a surface that already exists.
constexpr wchar_t kTraceScope[] = L"ZEVDeviceDX9Impl";
constexpr uint32_t kSurfacePoolLimit = 10;

// What a surface of the framework is allocated as.
struct NativeLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  // Set for BGRA alone. The create functions combine it with the caller's wish, so a render target
  // asked for in NV12 quietly becomes an off-screen plain surface.
  bool canBeRenderTarget = false;
};

ZEV_RESULT FromZEVtoDX9SurfaceFormat(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, NativeLayout* pLayout) {
  // Both sides are rounded up to even numbers, so 641x481 is allocated as 642x482. NV12 shares one
  // chroma sample among 2x2 pixels and YUY2 among two neighbours in a row, which leaves no room
  // for an odd edge. The parameter is an integer because the FourCC codes are not enumerators of
  // D3DFORMAT.
  const auto allocateAs = [&](uint32_t dxformat) {
    *pLayout = {RoundUpToEven(width), RoundUpToEven(height), static_cast<D3DFORMAT>(dxformat),
                format == ZEV_SURFACE_BGRA};
    return ZEV_OK;
  };
  switch (format) {
    case ZEV_SURFACE_NV12: return allocateAs(kFourCCNV12);
    case ZEV_SURFACE_BGRA: return allocateAs(D3DFMT_A8R8G8B8);
    case ZEV_SURFACE_GRAY8: return allocateAs(D3DFMT_A8);
    case ZEV_SURFACE_U8V8: return allocateAs(D3DFMT_A8L8);
    case ZEV_SURFACE_YUY2: return allocateAs(D3DFMT_YUY2);
    default: return ZEV_NOT_SUPPORTED;
  }
}

// CreateSurface and CreateNativeSurface both come through here, so the shape under which a surface
// is pooled agrees with the surface that is really created.
ZEV_RESULT ChooseLayout(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, NativeLayout* pLayout) {
  ZEV_CHECK_RESULT(FromZEVtoDX9SurfaceFormat(format, width, height, pLayout),
                   L"FromZEVtoDX9SurfaceFormat(format, width, height, dxformat, bTexture)");
  return ZEV_OK;
}

// Other people's surfaces come in more formats than this device allocates.
ZEV_SURFACE_FORMAT FromDX9toZEVSurfaceFormat(uint32_t dxformat) {
  // Several native formats fall together, so the mapping cannot be reversed: X8R8G8B8 comes in as
  // BGRA, but BGRA is allocated as A8R8G8B8. I420 is accepted only here; asking CreateSurface for
  // YUV420P gives ZEV_NOT_SUPPORTED.
  switch (dxformat) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return ZEV_SURFACE_BGRA;
    case D3DFMT_A8:
    case D3DFMT_L8: return ZEV_SURFACE_GRAY8;
    case D3DFMT_A8L8:
    case D3DFMT_V8U8: return ZEV_SURFACE_U8V8;
    case kFourCCNV12: return ZEV_SURFACE_NV12;
    case D3DFMT_YUY2: return ZEV_SURFACE_YUY2;
    case kFourCCI420: return ZEV_SURFACE_YUV420P;
    default: return ZEV_SURFACE_UNKNOWN;
  }
}

// Without a match the index ends past the last adapter, which Direct3D then refuses.
ZEV_RESULT FindAdapter(IDirect3D9* pD3D9, const ZEVAdapterInfo& info, UINT* pIndex) {
  // The length is bounded by the array, so a name that fills it without a terminating zero is not
  // read past its end.
  const std::wstring_view name(info.displayDeviceName,
                               wcsnlen(info.displayDeviceName, std::size(info.displayDeviceName)));
  const UINT count = pD3D9->GetAdapterCount();
  // The output is also the loop counter, so the break leaves it at the match: with two adapters, a
  // match on the second gives 1 and no match gives 2.
  for (*pIndex = 0; *pIndex < count; ++*pIndex) {
    D3DADAPTER_IDENTIFIER9 identifier = {};
    ZEV_CHECK_HRESULT(pD3D9->GetAdapterIdentifier(*pIndex, 0, &identifier), ZEV_FAIL, L"pD3D9->GetAdapterIdentifier");
    if (info.supportsDX9 == 0) return ZEV_NOT_SUPPORTED;
    if (zev_utf8_to_wstring(identifier.DeviceName) == name) break;
  }
  return ZEV_OK;
}

ZEV_RESULT CreateNativeDevice(IDirect3D9Ex* pD3D9, UINT adapter, IDirect3DDevice9Ex** ppDevice) {
  // Nothing is ever presented, but Direct3D 9 makes no device without a window and a back buffer.
  D3DPRESENT_PARAMETERS presentation = {};
  // A size of zero would not mean a small buffer: for a windowed device Direct3D then takes the
  // client area of the window, here the whole desktop.
  presentation.BackBufferWidth = 1;
  presentation.BackBufferHeight = 1;
  presentation.SwapEffect = D3DSWAPEFFECT_COPY;
  // The desktop window is there already and belongs to the system, so the device has no window of
  // its own to create, pump or destroy.
  presentation.hDeviceWindow = GetDesktopWindow();
  presentation.Windowed = TRUE;
  presentation.Flags = D3DPRESENTFLAG_VIDEO;

  D3DCAPS9 caps = {};
  // An index that FindAdapter left past the last adapter is refused here, and the caller gets
  // ZEV_FAIL.
  ZEV_CHECK_HRESULT(pD3D9->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps), ZEV_FAIL, L"GetDeviceCaps() failed");

  // The process is somebody else's: leave its floating-point state and its windows alone.
  DWORD flags = D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_NOWINDOWCHANGES;
  // Direct3D wants exactly one kind of vertex processing, and the hardware kind only where the
  // adapter offers it.
  flags |= (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  // The null argument is the full-screen display mode, which has to be null for a windowed device.
  ZEV_CHECK_HRESULT(pD3D9->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, presentation.hDeviceWindow, flags, &presentation,
                                          nullptr, ppDevice),
                    ZEV_FAIL, L"CreateDeviceEx() failed");
  return ZEV_OK;
}

// Starts from the device and finds the adapter through its caps, so it also works for a device
// handed to Init, whose adapter nobody has named.
ZEV_RESULT ReadAdapterDescription(IDirect3DDevice9* pDevice, std::wstring* pDescription) {
  ComPtr<IDirect3D9> pD3D9;
  ZEV_CHECK_HRESULT(pDevice->GetDirect3D(&pD3D9), ZEV_FAIL);
  D3DCAPS9 caps = {};
  ZEV_CHECK_HRESULT(pDevice->GetDeviceCaps(&caps), ZEV_FAIL);
  D3DADAPTER_IDENTIFIER9 identifier = {};
  ZEV_CHECK_HRESULT(pD3D9->GetAdapterIdentifier(caps.AdapterOrdinal, 0, &identifier), ZEV_FAIL,
                    L"pD3D9->GetAdapterIdentifier");
  *pDescription = zev_utf8_to_wstring(identifier.Description);
  return ZEV_OK;
}

ZEV_RESULT CreatePlainSurface(IDirect3DDevice9* pDevice, const NativeLayout& layout, bool renderTarget,
                              IDirect3DSurface9** ppSurface) {
  if (renderTarget && layout.canBeRenderTarget) {
    // FALSE makes the render target not lockable. MapSurfaceToHost therefore cannot lock it in
    // place and goes through a copy in system memory.
    ZEV_CHECK_HRESULT(pDevice->CreateRenderTarget(layout.width, layout.height, layout.format, D3DMULTISAMPLE_NONE, 0,
                                                  FALSE, ppSurface, nullptr),
                      ZEV_FAIL, L"CreateNativeSurface()-->CreateRenderTarget()");
  } else {
    ZEV_CHECK_HRESULT(pDevice->CreateOffscreenPlainSurface(layout.width, layout.height, layout.format, D3DPOOL_DEFAULT,
                                                           ppSurface, nullptr),
                      ZEV_FAIL, L"CreateNativeSurface()-->CreateOffscreenPlainSurface");
  }
  return ZEV_OK;
}

// Direct3D makes a new resource shareable when it is given the address of a null handle, and fills that in.
ZEV_RESULT CreateSharedSurface(IDirect3DDevice9Ex* pDevice, const NativeLayout& layout, bool renderTarget,
                               HANDLE* pSharedHandle, IDirect3DSurface9** ppSurface) {
  // The handle behind pSharedHandle must be null on entry; with any other value Direct3D would try
  // to open an existing resource instead of making one.
  if (renderTarget && layout.canBeRenderTarget) {
    ZEV_CHECK_HRESULT(pDevice->CreateRenderTarget(layout.width, layout.height, layout.format, D3DMULTISAMPLE_NONE, 0,
                                                  FALSE, ppSurface, pSharedHandle),
                      ZEV_FAIL, L"CreateNativeSurface()-->CreateRenderTarget");
  } else {
    ZEV_CHECK_HRESULT(pDevice->CreateOffscreenPlainSurfaceEx(layout.width, layout.height, layout.format,
                                                             D3DPOOL_DEFAULT, ppSurface, pSharedHandle, 0),
                      ZEV_FAIL, L"CreateNativeSurface()-->CreateOffscreenPlainSurfaceEx");
  }
  return ZEV_OK;
}

// Direct3D refuses a resource that is not BGRA; such a surface then travels another way.
ZEV_RESULT OpenSharedSurface(IDirect3DDevice9Ex* pDevice, const NativeLayout& layout, bool renderTarget,
                             HANDLE sharedHandle, IDirect3DSurface9** ppSurface, IDirect3DTexture9** ppTexture) {
  // Here the handle is not null, so CreateTexture opens the resource behind it. Only the size is
  // taken from the layout: its format and canBeRenderTarget play no part.
  ZEV_CHECK_HRESULT(pDevice->CreateTexture(layout.width, layout.height, 1, renderTarget ? D3DUSAGE_RENDERTARGET : 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, ppTexture, &sharedHandle),
                    ZEV_FAIL, L"CreateNativeSurface()-->CreateTexture");
  // If this fails, the texture is already in *ppTexture, and the caller's ComPtr releases it.
  ZEV_CHECK_HRESULT((*ppTexture)->GetSurfaceLevel(0, ppSurface), ZEV_FAIL, L"CreateNativeSurface()-->GetSurfaceLevel");
  return ZEV_OK;
}

}  // namespace

ZEV_RESULT ZEVCreateDeviceDX9(ZEVContextEx* pContext, ZEVDeviceDX9** ppDevice) noexcept try {
  ZEV_CHECK_POINTER(pContext);
  ZEV_CHECK_POINTER(ppDevice);
  *ppDevice = ZEVMakeObject<ZEVDeviceDX9Impl>(pContext).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEVDeviceDX9Impl::ZEVDeviceDX9Impl(ZEVContextEx* pContext)
    : ZEVDeviceD3DImpl_T(ZEV_MEMORY_DX9, kSurfacePoolLimit, pContext) {}

ZEVDeviceDX9Impl::~ZEVDeviceDX9Impl() {
  if (const size_t count = m_pool.GetFreeCount(); count != 0) {
    ZEV_TRACE(ZEV_TRACE_WARNING,
              L"Possible memory leak detected: DX9 device is being destroyed, but has %d surfaces associated with it. "
              L"This is OK if there are references to the device outside ZEV.",
              static_cast<int32_t>(count));
  }
  // Left to the destructors the order would be the reverse: m_pD3DDevice is a member of this class
  // and m_pool is inherited, so the device pointer would be released first.
  m_pool.Retire();  // the surfaces go before their device
}

// Null adapter information selects the default adapter. Until the call to Init at the end nothing
// in this object changes, so a failure before it leaves an earlier native device in place.
ZEV_RESULT ZEVDeviceDX9Impl::InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo) try {
  const TimedOperation timed(this, "InitFromAdapterInfo");

  ComPtr<IDirect3D9Ex> pD3D9;
  ZEV_CHECK_HRESULT(Direct3DCreate9Ex(D3D_SDK_VERSION, &pD3D9), ZEV_FAIL, L"Direct3DCreate9Ex() failed");

  UINT adapter = D3DADAPTER_DEFAULT;
  if (pAdapterInfo != nullptr) {
    if (const ZEV_RESULT result = FindAdapter(pD3D9.Get(), *pAdapterInfo, &adapter); result != ZEV_OK) return result;
  }

  ComPtr<IDirect3DDevice9Ex> pD3DDeviceEx;
  if (const ZEV_RESULT result = CreateNativeDevice(pD3D9.Get(), adapter, &pD3DDeviceEx); result != ZEV_OK) {
    return result;
  }
  ZEV_CHECK_RESULT(Init(pD3DDeviceEx.Get()), L"Init(pD3DDeviceEx)");
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceDX9Impl::Init(IDirect3DDevice9* pDevice) try {
  const TimedOperation timed(this, "Init");
  // No endless recursion: InitFromAdapterInfo calls back with the device it has created, which is
  // not null.
  if (pDevice == nullptr) return InitFromAdapterInfo(nullptr);

  const ZEVLock lock(GetDeviceLock());
  // Pooled surfaces belong to the device that made them and are useless to another. They go before
  // the assignment below, which gives up the reference to the old device. Passing the same device
  // again keeps the pool.
  if (pDevice != m_pD3DDevice.Get()) m_pool.Retire();
  m_pD3DDevice = pDevice;
  m_pD3DDeviceEx = ZEVCOMInterfacePtr_T<IDirect3DDevice9Ex>(pDevice);
  return ReadAdapterDescription(pDevice, &m_Description);
} catch (...) {
  return ZEVResultFromException();
}

// The pointer comes without a reference of its own, so a caller that keeps it must add one. The
// answer is null before Init, for ZEV_DX9_EX on a plain device and for any other version.
IDirect3DDevice9* ZEVDeviceDX9Impl::GetDX9(ZEV_DX_VERSION version) {
  if (version == ZEV_DX9) return m_pD3DDevice.Get();
  if (version == ZEV_DX9_EX) return m_pD3DDeviceEx.Get();
  return nullptr;
}

ZEV_RESULT ZEVDeviceDX9Impl::CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                 bool renderTarget, void** ppNative) {
  return CreateNativeSurface(format, width, height, renderTarget, nullptr,
                             reinterpret_cast<IDirect3DSurface9**>(ppNative), nullptr);
}

ZEV_RESULT ZEVDeviceDX9Impl::CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                 bool renderTarget, HANDLE sharedHandle, IDirect3DSurface9** ppSurface,
                                                 IDirect3DTexture9** ppTexture) {
  const TimedOperation timed(this, "CreateNativeSurface");
  ZEV_CHECK_POINTER(ppSurface);
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"m_pD3DDevice != NULL");

  NativeLayout layout;
  if (const ZEV_RESULT result = ChooseLayout(format, width, height, &layout); result != ZEV_OK) return result;
  // A plain device takes no notice of sharedHandle and leaves *ppTexture untouched.
  if (m_pD3DDeviceEx == nullptr) return CreatePlainSurface(m_pD3DDevice.Get(), layout, renderTarget, ppSurface);

  ComPtr<IDirect3DTexture9> pTexture;
  ComPtr<IDirect3DSurface9> pSurface;
  // Without a handle from the caller, the local parameter doubles as the null handle that Direct3D
  // fills in. Either way it ends up holding the handle that is stored with the surface below.
  const ZEV_RESULT result =
      sharedHandle != nullptr
          ? OpenSharedSurface(m_pD3DDeviceEx.Get(), layout, renderTarget, sharedHandle, &pSurface, &pTexture)
          : CreateSharedSurface(m_pD3DDeviceEx.Get(), layout, renderTarget, &sharedHandle, &pSurface);
  if (result != ZEV_OK) return result;

  // Direct3D 9 tells the handle only now, so the surface carries it for the devices that will open it.
  ZEV_CHECK_HRESULT(SetSharedHandle(pSurface.Get(), sharedHandle), ZEV_FAIL, L"CreateNativeSurface()-->SetPrivateData");

  *ppSurface = pSurface.Detach();
  // Null for a newly made surface, since only opening a handle yields a texture.
  if (ppTexture != nullptr) *ppTexture = pTexture.Detach();
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceDX9Impl::CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                           ZEVSurfaceData* pSurfaceData) try {
  const TimedOperation timed(this, "CreateSurface");
  ZEV_CHECK_POINTER(pSurfaceData);

  NativeLayout layout;
  if (const ZEV_RESULT result = ChooseLayout(format, width, height, &layout); result != ZEV_OK) return result;
  // The shape holds the rounded size, so requests for 641x481 and 642x482 can be served by the
  // same pooled surface.
  const SurfacePool::Shape shape = {layout.width, layout.height, static_cast<uint32_t>(layout.format)};

  IUnknown* pNative = m_pool.Take(shape);
  if (pNative == nullptr) {
    // With an Ex device the new surface is off-screen plain and shared; with a plain device it is
    // a render target if the format is BGRA.
    const bool renderTarget = m_pD3DDeviceEx == nullptr;
    ComPtr<IDirect3DSurface9> pSurface;
    ZEV_CHECK_RESULT(CreateNativeSurface(format, width, height, renderTarget, nullptr, &pSurface, nullptr),
                     L"CreateNativeSurface(format, width, height, renderTarget, (void**)&pSurface)");
    pNative = pSurface.Get();
    // pSurface gives up its reference at the end of this block while pNative is used below, so the
    // pool has to hold one of its own.
    m_pool.Add(shape, pNative);
  }
  // The caller is told the allocated size, which can be one pixel larger each way than the size
  // asked for.
  const ZEVSize evenSize = {static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height)};
  DescribeNativeSurface(this, pNative, format, evenSize, pSurfaceData);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceDX9Impl::AttachInnerSurface(ZEV_SURFACE_FORMAT /*format*/, int32_t /*width*/, int32_t /*height*/,
                                                int32_t /*hPitch*/, void* pData, ZEVSurfaceData* pSurfaceData) {
  const TimedOperation timed(this, "AttachInnerSurface");
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"m_pD3DDevice != NULL");
  ZEV_CHECK_POINTER(pData);
  ZEV_CHECK_POINTER(pSurfaceData);

  // The format and size passed in are ignored: the surface's own description decides.
  auto* pSurface = static_cast<IDirect3DSurface9*>(pData);
  D3DSURFACE_DESC desc = {};
  ZEV_CHECK_HRESULT(pSurface->GetDesc(&desc), ZEV_FAIL);

  ComPtr<IDirect3DDevice9> pOwner;
  ZEV_CHECK_HRESULT(pSurface->GetDevice(&pOwner), ZEV_INVALID_ARG,
                    L"AttachInnerSurface() - Cannot Get Device from surface");
  // Direct3D 9 calls accept only resources of the device they are made on, so a foreign surface is
  // turned away here and not at its first copy.
  ZEV_CHECK(pOwner == m_pD3DDevice, ZEV_INVALID_ARG,
            L"AttachInnerSurface()- Cannot attach surface created from another device");

  const ZEV_SURFACE_FORMAT format = FromDX9toZEVSurfaceFormat(desc.Format);
  if (format == ZEV_SURFACE_UNKNOWN) return ZEV_NOT_SUPPORTED;
  DescribeAttachedSurface(this, pSurface, format, SizeOf(desc), pSurfaceData);
  return ZEV_OK;
}

}  // namespace zev
