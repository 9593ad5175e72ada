// Creating and adopting the native device, and allocating and attaching surfaces.
#include "devices/d3d11/device_dx11_impl.h"

#include <d3d10.h>
#include <dxgi.h>

#include <span>

#include "base/check.h"
#include "base/os.h"
#include "devices/d3d/native_surface.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDeviceDX11Impl";
constexpr uint32_t kSurfacePoolLimit = 16;

// D3D11CreateDevice takes the first level in the list that the adapter supports, so on a run-time
// that accepts this list an adapter limited to 11.0 gets a device from it too.
constexpr D3D_FEATURE_LEVEL kLevels11_1[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
// A run-time that does not know level 11.1 refuses every list that names it.
constexpr D3D_FEATURE_LEVEL kLevels11_0[] = {D3D_FEATURE_LEVEL_11_0};

// Other people's textures come in more formats than this device allocates.
ZEV_SURFACE_FORMAT FromDX11toZEVSurfaceFormat(uint32_t dxgiFormat) {
  // Formats are grouped by their channel layout, so the record no longer tells how the texture's
  // values are to be read, for example whether they are sRGB. Code that needs this must ask the
  // texture itself.
  switch (dxgiFormat) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UNORM:
    case DXGI_FORMAT_R16G16B16A16_UINT:
    case DXGI_FORMAT_R16G16B16A16_SNORM:
    case DXGI_FORMAT_R16G16B16A16_SINT: return ZEV_SURFACE_RGBA_F16;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UINT:
    case DXGI_FORMAT_R8G8B8A8_SNORM:
    case DXGI_FORMAT_R8G8B8A8_SINT: return ZEV_SURFACE_RGBA;
    case DXGI_FORMAT_R8G8_UNORM: return ZEV_SURFACE_U8V8;
    case DXGI_FORMAT_R8_UNORM: return ZEV_SURFACE_GRAY8;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB: return ZEV_SURFACE_BGRA;
    case DXGI_FORMAT_NV12: return ZEV_SURFACE_NV12;
    case DXGI_FORMAT_P010: return ZEV_SURFACE_P010;
    case DXGI_FORMAT_YUY2: return ZEV_SURFACE_YUY2;
    // This value is not a member of DXGI_FORMAT, which is why the function switches over a plain
    // integer.
    case kFourCCI420: return ZEV_SURFACE_YUV420P;
    default: return ZEV_SURFACE_UNKNOWN;
  }
}

// Without a match `ppAdapter` stays null, which means the default adapter.
ZEV_RESULT FindAdapter(const ZEVAdapterInfo& info, IDXGIAdapter** ppAdapter) {
  ComPtr<IDXGIFactory> pFactory;
  ZEV_CHECK_HRESULT(CreateDXGIFactory(IID_PPV_ARGS(&pFactory)), ZEV_DIRECTX_FAILED,
                    L"CreateDXGIFactory(__uuidof(IDXGIFactory), (void **)&pFactory)");

  for (UINT index = 0;; ++index) {
    ComPtr<IDXGIAdapter> pAdapter;
    // EnumAdapters fails once the index is past the last adapter, which is what ends the loop.
    // That counts as success with no match.
    if (FAILED(pFactory->EnumAdapters(index, &pAdapter))) return ZEV_OK;

    DXGI_ADAPTER_DESC desc = {};
    // Both halves of the LUID must agree. An adapter that cannot describe itself is passed over,
    // and the search goes on.
    if (SUCCEEDED(pAdapter->GetDesc(&desc)) && desc.AdapterLuid.LowPart == info.luidLowPart &&
        desc.AdapterLuid.HighPart == info.luidHighPart) {
      *ppAdapter = pAdapter.Detach();
      return ZEV_OK;
    }
  }
}

HRESULT TryCreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE driverType, std::span<const D3D_FEATURE_LEVEL> levels,
                        ID3D11Device** ppDevice) {
  D3D_FEATURE_LEVEL level = {};
  // This reference to the context is dropped on return. Init asks the device for its immediate
  // context again, which also works for a device that somebody else created.
  ComPtr<ID3D11DeviceContext> pImmediateContext;
  return D3D11CreateDevice(pAdapter, driverType, nullptr, 0, levels.data(), static_cast<UINT>(levels.size()),
                           D3D11_SDK_VERSION, ppDevice, &level, &pImmediateContext);
}

HRESULT CreateHardwareDevice(IDXGIAdapter* pAdapter, ID3D11Device** ppDevice) {
  // Direct3D refuses an explicit adapter together with any driver type but UNKNOWN, and without an
  // adapter the type has to say what is wanted.
  const D3D_DRIVER_TYPE driverType = pAdapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;

  HRESULT hr = TryCreateDevice(pAdapter, driverType, kLevels11_1, ppDevice);
  if (FAILED(hr)) hr = TryCreateDevice(pAdapter, driverType, kLevels11_1, ppDevice);
  if (SUCCEEDED(hr)) {
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"InitDX11() created HW DX11.1 device");
  } else {
    ZEV_TRACE(ZEV_TRACE_WARNING, L"InitDX11() failed to create HW DX11.1 device ");
    hr = TryCreateDevice(pAdapter, driverType, kLevels11_0, ppDevice);
  }

  if (SUCCEEDED(hr)) {
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"InitDX11() created HW DX11 device");
  } else {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"InitDX11() failed to create HW DX11 device ");
  }
  return hr;
}

HRESULT CreateSoftwareDevice(ID3D11Device** ppDevice) {
  HRESULT hr = TryCreateDevice(nullptr, D3D_DRIVER_TYPE_SOFTWARE, kLevels11_1, ppDevice);
  if (SUCCEEDED(hr)) return hr;
  ZEV_TRACE(ZEV_TRACE_ERROR, L"InitDX11() failed to create SW DX11.1 device ");

  hr = TryCreateDevice(nullptr, D3D_DRIVER_TYPE_SOFTWARE, kLevels11_0, ppDevice);
  if (FAILED(hr)) ZEV_TRACE(ZEV_TRACE_ERROR, L"InitDX11() failed to create SW DX11 device ");
  return hr;
}

// Nothing when the question fails, which tells nothing of the format.
std::optional<bool> AskForTextures(ID3D11Device* pDevice, DXGI_FORMAT format) {
  UINT support = 0;
  if (FAILED(pDevice->CheckFormatSupport(format, &support))) return std::nullopt;
  // The question can succeed and still report no 2D textures. That is a firm no, which Init may
  // keep, unlike the empty answer above.
  return (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) != 0;
}

// Goes from the device to its adapter instead of using the one InitFromAdapterInfo looked up, so
// that adopted devices get a description too. The output is written only after every call has
// succeeded.
ZEV_RESULT ReadAdapterDescription(ID3D11Device* pDevice, std::wstring* pDescription) {
  ComPtr<IDXGIDevice> pIDXGIDevice;
  ZEV_CHECK_HRESULT(pDevice->QueryInterface(IID_PPV_ARGS(&pIDXGIDevice)), ZEV_DIRECTX_FAILED,
                    L"m_D3DDevice->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&pIDXGIDevice))");
  ComPtr<IDXGIAdapter> pIDXGIAdapter;
  ZEV_CHECK_HRESULT(pIDXGIDevice->GetAdapter(&pIDXGIAdapter), ZEV_DIRECTX_FAILED);
  DXGI_ADAPTER_DESC adapterDesc = {};
  ZEV_CHECK_HRESULT(pIDXGIAdapter->GetDesc(&adapterDesc), ZEV_DIRECTX_FAILED);
  *pDescription = adapterDesc.Description;
  return ZEV_OK;
}

constexpr wchar_t kPrepareDescText[] = L"PrepareDX11SurfaceDesc(format, width, height, true, &newDesc)";

}  // namespace

// The object may fail to allocate or construct, and no exception may leave a noexcept function, so
// the handler turns it into a result code. Detach passes the first reference to the caller.
ZEV_RESULT ZEVCreateDeviceDX11(ZEVContextEx* pContext, ZEVDeviceDX11** ppDevice) noexcept try {
  ZEV_CHECK_POINTER(pContext);
  ZEV_CHECK_POINTER(ppDevice);
  *ppDevice = ZEVMakeObject<ZEVDeviceDX11Impl>(pContext).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEVDeviceDX11Impl::ZEVDeviceDX11Impl(ZEVContextEx* pContext)
    : ZEVDeviceD3DImpl_T(ZEV_MEMORY_DX11, kSurfacePoolLimit, pContext) {}

// Looks up the adapter, creates a device on it and passes that to Init, which does the adopting.
// Init calls back here when it gets no device, but the two cannot loop, since Init is only reached
// from here once a device has been created.
ZEV_RESULT ZEVDeviceDX11Impl::InitFromAdapterInfo(const ZEVAdapterInfo* pAdapterInfo) {
  const TimedOperation timed(this, "InitFromAdapterInfo");

  ComPtr<IDXGIAdapter> pAdapter;
  if (pAdapterInfo != nullptr) {
    if (const ZEV_RESULT result = FindAdapter(*pAdapterInfo, &pAdapter); result != ZEV_OK) return result;
  }

  ComPtr<ID3D11Device> pD3D11;
  HRESULT hr = CreateHardwareDevice(pAdapter.Get(), &pD3D11);
  if (FAILED(hr)) hr = CreateSoftwareDevice(&pD3D11);
  ZEV_CHECK_HRESULT(hr, ZEV_FAIL, L"InitDX11() failed to create DX11 device");

  // 11.0 is the lowest version Init compares against, so its version check cannot refuse this call
  // on any system. The local pointer may go afterwards, because Init stores the device in a member
  // of its own.
  ZEV_CHECK_RESULT(Init(pD3D11.Get(), ZEV_DX11_0), L"Init(pD3D11)");
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceDX11Impl::Init(ID3D11Device* pDevice, ZEV_DX_VERSION dxVersionRequired) try {
  const TimedOperation timed(this, "Init");
  // Leaves before the lock is taken; the nested Init call takes it when it adopts the new device.
  if (pDevice == nullptr) return InitFromAdapterInfo(nullptr);

  const TimedOperation timedAdoption(this, "Init");
  const ZEVLock lock(GetDeviceLock());

  // The version depends on the operating system, not on the feature level of the device: the 11.1
  // run-time came with Windows 8.
  const ZEV_DX_VERSION highestVersion = zev_get_os_version() >= ZEV_OS_WINDOWS_8 ? ZEV_DX11_1 : ZEV_DX11_0;
  // Stands before the first change to a member, so a refused version leaves the device that was in
  // use as it was.
  if (dxVersionRequired > highestVersion) return ZEV_NOT_SUPPORTED;
  m_supportedVersion = highestVersion;

  // Has to run before the member is overwritten, as it compares the old device with the new.
  // Textures belong to the device that created them, so pooled ones are useless to another.
  // Initializing again with the same device keeps the pool.
  if (pDevice != m_pD3DDevice.Get()) m_pool.Retire();
  m_pD3DDevice = pDevice;
  // GetImmediateContext adds a reference and overwrites the pointer, so the context of the
  // previous device is released first.
  pDevice->GetImmediateContext(m_pImmediateContext.ReleaseAndGetAddressOf());
  // The answers are kept because CreateSurface needs the format on each call, even when the pool
  // supplies the texture.
  m_hasNV12Textures = AskForTextures(pDevice, DXGI_FORMAT_NV12);
  m_hasYUY2Textures = AskForTextures(pDevice, DXGI_FORMAT_YUY2);
  if (const ZEV_RESULT result = ReadAdapterDescription(pDevice, &m_description); result != ZEV_OK) return result;

  // The device's owner uses the immediate context too, and knows nothing of the device lock.
  const ZEVCOMInterfacePtr_T<ID3D10Multithread> pMultithread(pDevice);
  // A device that does not offer the interface is still accepted. The protection covers single
  // calls only; a sequence of calls on the context still needs the device lock.
  if (pMultithread != nullptr) pMultithread->SetMultithreadProtected(TRUE);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

// Adds no reference, so the pointer is good only as long as this object keeps the device.
ID3D11Device* ZEVDeviceDX11Impl::GetDX11(ZEV_DX_VERSION dxVersionRequired) {
  ZEV_CHECK(dxVersionRequired == ZEV_DX11_0 || dxVersionRequired == ZEV_DX11_1, nullptr);
  // If Init found 11.0 to be the highest version, a request for 11.1 gets null while one for 11.0
  // gets the device. Before Init the answer is null either way.
  return dxVersionRequired <= m_supportedVersion ? m_pD3DDevice.Get() : nullptr;
}

// A question about a format that failed is asked again for each texture: one failure must not leave the device making
// every texture of that format in a code that Direct3D 11 refuses, as the copies to another device would be.
bool ZEVDeviceDX11Impl::HasTextures(const std::optional<bool>& known, DXGI_FORMAT format) const {
  // Both members start as false, not empty, so before Init this returns here and the null device
  // below is not touched. CreateNativeSurface relies on that, as it checks for a device only after
  // it has prepared the description.
  if (known.has_value()) return *known;
  return AskForTextures(m_pD3DDevice.Get(), format).value_or(false);
}

// Where DXGI lacks a video format, the driver may still know it by its four-character code.
DXGI_FORMAT ZEVDeviceDX11Impl::FromZEVtoDX11SurfaceFormat(ZEV_SURFACE_FORMAT format) const {
  switch (format) {
    case ZEV_SURFACE_NV12:
      return HasTextures(m_hasNV12Textures, DXGI_FORMAT_NV12) ? DXGI_FORMAT_NV12
                                                              : static_cast<DXGI_FORMAT>(kFourCCNV12);
    case ZEV_SURFACE_BGRA: return DXGI_FORMAT_B8G8R8A8_UNORM;
    case ZEV_SURFACE_RGBA: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case ZEV_SURFACE_GRAY8: return DXGI_FORMAT_R8_UNORM;
    case ZEV_SURFACE_YUV420P: return static_cast<DXGI_FORMAT>(kFourCCI420);
    case ZEV_SURFACE_U8V8: return DXGI_FORMAT_R8G8_UNORM;
    case ZEV_SURFACE_YUY2:
      return HasTextures(m_hasYUY2Textures, DXGI_FORMAT_YUY2) ? DXGI_FORMAT_YUY2
                                                              : static_cast<DXGI_FORMAT>(kFourCCYUY2);
    case ZEV_SURFACE_P010: return DXGI_FORMAT_P010;
    case ZEV_SURFACE_RGBA_F16: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    // PrepareDX11SurfaceDesc takes this value as the sign that the format cannot be allocated.
    default: return DXGI_FORMAT_UNKNOWN;
  }
}

// Describes the texture for a format and size, for CreateNativeSurface to create and for
// CreateSurface to search the pool with. Both must use the same description, or a pooled texture
// could differ from a new one of the same shape. A request for 1279 x 719 becomes 1280 x 720.
ZEV_RESULT ZEVDeviceDX11Impl::PrepareDX11SurfaceDesc(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                     D3D11_TEXTURE2D_DESC* pDesc) const {
  const DXGI_FORMAT dxgiFormat = FromZEVtoDX11SurfaceFormat(format);
  if (dxgiFormat == DXGI_FORMAT_UNKNOWN) return ZEV_NOT_SUPPORTED;

  // The format alone decides how shaders may write to the texture: BGRA and RGBA are drawn to as
  // render targets, the others are written through unordered access views. The caller's
  // renderTarget argument has no say.
  const bool renderTarget = format == ZEV_SURFACE_BGRA || format == ZEV_SURFACE_RGBA;
  const UINT output = renderTarget ? D3D11_BIND_RENDER_TARGET : D3D11_BIND_UNORDERED_ACCESS;
  *pDesc = {
      .Width = RoundUpToEven(width),
      .Height = RoundUpToEven(height),
      .MipLevels = 1,
      .ArraySize = 1,
      .Format = dxgiFormat,
      .SampleDesc = {.Count = 1, .Quality = 0},
      .Usage = D3D11_USAGE_DEFAULT,
      .BindFlags = D3D11_BIND_SHADER_RESOURCE | output,
      .CPUAccessFlags = 0,
      .MiscFlags = D3D11_RESOURCE_MISC_SHARED,
  };
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceDX11Impl::CreateNativeSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                                  bool /*renderTarget*/, void** ppNative) {
  const TimedOperation timed(this, "CreateNativeSurface");
  ZEV_CHECK_POINTER(ppNative);

  D3D11_TEXTURE2D_DESC desc = {};
  ZEV_CHECK_RESULT(PrepareDX11SurfaceDesc(format, width, height, &desc), kPrepareDescText);
  ZEV_CHECK(m_pD3DDevice != nullptr, ZEV_NOT_INITIALIZED, L"m_pD3DDevice != NULL");

  ComPtr<ID3D11Texture2D> pTexture;
  ZEV_CHECK_HRESULT(m_pD3DDevice->CreateTexture2D(&desc, nullptr, &pTexture), ZEV_DIRECTX_FAILED,
                    L"CreateNativeSurface - CreateTexture2D failed");
  *ppNative = pTexture.Detach();
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceDX11Impl::CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                            ZEVSurfaceData* pSurfaceData) try {
  const TimedOperation timed(this, "CreateSurface");
  ZEV_CHECK_POINTER(pSurfaceData);

  D3D11_TEXTURE2D_DESC desc = {};
  ZEV_CHECK_RESULT(PrepareDX11SurfaceDesc(format, width, height, &desc), kPrepareDescText);
  // Uses the rounded size, so requests for 1279 x 719 and 1280 x 720 in one format can reuse each
  // other's textures.
  const SurfacePool::Shape shape = {desc.Width, desc.Height, static_cast<uint32_t>(desc.Format)};

  // A texture from the pool still holds the pixels of its last use. The lock is not held between
  // Take and Add, so two threads that both find nothing each create a texture.
  IUnknown* pNative = m_pool.Take(shape);
  if (pNative == nullptr) {
    ComPtr<ID3D11Texture2D> pTexture;
    ZEV_CHECK_RESULT(
        CreateNativeSurface(format, width, height, true, reinterpret_cast<void**>(pTexture.GetAddressOf())),
        L"CreateNativeSurface(format, width, height, true, (void**)&pSurface)");
    pNative = pTexture.Get();
    // The pool takes its own reference, and pTexture drops the first one at the end of the block.
    // If Add throws, pTexture destroys the texture and the handler below reports the failure.
    m_pool.Add(shape, pNative);
  }
  // The record is given the requested size, which may be smaller than the texture. It takes no
  // reference, as the pool keeps the texture alive until ReleaseSurface gives it back.
  DescribeNativeSurface(this, pNative, format, {width, height}, pSurfaceData);
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

// Format and size are read from the texture, so the caller's values are ignored.
ZEV_RESULT ZEVDeviceDX11Impl::AttachInnerSurface(ZEV_SURFACE_FORMAT /*format*/, int32_t /*width*/, int32_t /*height*/,
                                                 int32_t /*hPitch*/, void* pData, ZEVSurfaceData* pSurfaceData) {
  const TimedOperation timed(this, "AdjustInnerSurface");
  ZEV_CHECK_POINTER(pData);
  ZEV_CHECK_POINTER(pSurfaceData);

  // The cast checks nothing: pData must point to an ID3D11Texture2D.
  auto* pTexture = static_cast<ID3D11Texture2D*>(pData);
  ComPtr<ID3D11Device> pOwner;
  pTexture->GetDevice(&pOwner);
  // A texture works only with the device that created it. Before Init the member is null, so every
  // texture is refused here.
  ZEV_CHECK(pOwner == m_pD3DDevice, ZEV_NOT_SUPPORTED, L"Invalid surface device");

  D3D11_TEXTURE2D_DESC desc = {};
  pTexture->GetDesc(&desc);
  const ZEV_SURFACE_FORMAT format = FromDX11toZEVSurfaceFormat(desc.Format);
  if (format == ZEV_SURFACE_UNKNOWN) return ZEV_NOT_SUPPORTED;
  // Adds the reference that ReleaseSurface drops. Attached textures never enter the pool, so they
  // must be released with an origin other than ZEV_SURFACE_ORIGIN_ALLOCATED.
  DescribeAttachedSurface(this, pTexture, format, SizeOf(desc), pSurfaceData);
  return ZEV_OK;
}

}  // namespace zev
