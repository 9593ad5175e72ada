/*
 * Creates Direct3D 9 textures, surfaces and event queries, and copies between surfaces. The
 * methods that create textures and surfaces reduce their arguments to a SurfaceRequest and meet in
 * CreateResource, which gets memory from ProvideStorage and wraps it in an object. The copy
 * methods resolve the client's pointers to Surface9, check the rules of their own call and leave
 * the pixels to Surface9::CopyFrom. Whether the parent Direct3D9 is extended decides on sharing,
 * on the visible interfaces and on the error for a lost device.
 */
#include "emulator/d3d9/device.h"

#include <utility>

#include "emulator/d3d9/surface.h"

namespace zev::emulator {
namespace {

// Puts the Direct3D 9 interface on a Fence: Issue arms it and GetData polls it.
class Query9 final : public Object<IDirect3DQuery9>, public Fence {
 public:
  explicit Query9(Gpu& gpu) : Object("IDirect3DQuery9"), Fence(gpu) {}

  HRESULT STDMETHODCALLTYPE Issue(DWORD flags) override {
    constexpr auto kCall = "IDirect3DQuery9::Issue";
    ZEV_RETURN_IF_FAILED(Enter(kCall));
    // Compares the whole word, so a begin flag is refused even when it comes together with the end
    // flag.
    if (flags != D3DISSUE_END) return Misuse(kCall, "an event has only an end");
    Arm();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetData(void* data, DWORD size, DWORD flags) override {
    return Poll("IDirect3DQuery9::GetData", data, size, flags);
  }
};

// Opens shared memory and checks that it fits what the client described. After a mismatch storage
// still holds what was opened, so a caller must look at the result first.
HRESULT OpenStorage(std::string_view call, const StorageDescription& wanted, HANDLE sharedHandle, const Adapter& opener,
                    std::shared_ptr<Storage>& storage) {
  storage = Storage::Open(call, sharedHandle, Runtime::Direct3D9, opener);
  if (storage == nullptr) return D3DERR_INVALIDCALL;
  const StorageDescription& found = storage->Description();
  // Formats are compared by address. The render target rule works one way: memory made as a render
  // target may be opened as a plain surface, but not the reverse. An array of 2 slices is refused
  // even if its size and format fit.
  const bool same = found.format == wanted.format && found.width == wanted.width && found.height == wanted.height &&
                    found.slices == 1 && (found.renderTarget || !wanted.renderTarget);
  return same ? S_OK : D3DERR_INVALIDCALL;
}

// The right and bottom edges lie outside the rectangle: from left 10 to right 50 is 40 wide.
LONG WidthOf(const RECT& rect) { return rect.right - rect.left; }
LONG HeightOf(const RECT& rect) { return rect.bottom - rect.top; }

// A render target may stand alone or belong to a texture; the copy rules treat both as one.
bool IsRenderTarget(SurfaceKind kind) {
  return kind == SurfaceKind::RenderTarget || kind == SurfaceKind::RenderTargetTexture;
}

// Why the runtime refuses to change the format on the way, or null. It converts only from YUV to RGB, and only into
// a render target; it does not mind whether the fourth byte of BGR is alpha.
const char* ConversionRefusal(const Surface9& from, const Surface9& to) {
  const auto isBgr = [](D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; };
  const D3DFORMAT source = from.Request().format;
  const D3DFORMAT destination = to.Request().format;
  // Equal formats need no conversion, and A8R8G8B8 to X8R8G8B8 counts as none either. What passes
  // this line really changes the format.
  if (source == destination || (isBgr(source) && isBgr(destination))) return nullptr;
  // The order picks the reason: RGB to NV12 stops here, and NV12 to YUY2 at the next test.
  if (!from.Shape().format->IsYuv()) return "a conversion that does not start from YUV";
  if (to.Shape().format->IsYuv()) return "a conversion between two YUV formats";
  if (!IsRenderTarget(to.Kind())) return "a conversion into a surface that is no render target";
  // Reached only for YUV into an RGB render target. The call must not return, because the function
  // has no value to give after it.
  StopAtUnimplemented("IDirect3DDevice9::StretchRect from YUV to RGB");
}

// Why the runtime refuses the copy, or null: what a Direct3D 9 driver on WDDM must support, which 9Ex shares, and
// textures as sources only where the driver's caps say so.
const char* StretchRefusal(const Surface9& from, const RECT& sourceRect, const Surface9& to,
                           const RECT& destinationRect, D3DTEXTUREFILTERTYPE filter, bool fromTextures) {
  if (from.Request().pool != D3DPOOL_DEFAULT || to.Request().pool != D3DPOOL_DEFAULT) {
    return "a surface outside the default pool";
  }
  const bool fromTexture = from.Kind() == SurfaceKind::Texture || from.Kind() == SurfaceKind::RenderTargetTexture;
  // Applies to both kinds of texture, also to one that is a render target.
  if (fromTexture && !fromTextures) return "a texture as the source, which the caps do not offer";
  if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return "an unknown filter";
  // Compares sizes and not positions. From (0, 0, 64, 64) to (32, 32, 96, 96) is a plain copy; to
  // (0, 0, 128, 64) is stretching.
  const bool stretching =
      WidthOf(sourceRect) != WidthOf(destinationRect) || HeightOf(sourceRect) != HeightOf(destinationRect);
  // Render target textures have a kind of their own and pass this test.
  if (to.Kind() == SurfaceKind::Texture) return "a texture that is no render target as the destination";
  if (to.Kind() == SurfaceKind::OffscreenPlain) {
    if (from.Kind() != SurfaceKind::OffscreenPlain) return "an off-screen plain destination of another kind of source";
    if (stretching) return "stretching into an off-screen plain surface";
  }
  // Compares the memory and not the surface objects, because what matters is whether the copy
  // reads and writes the same pixels.
  if (from.Memory() == to.Memory()) {
    if (stretching) return "stretching within one surface";
    if (Overlap(sourceRect, destinationRect)) return "overlapping rectangles of one surface";
  }
  return ConversionRefusal(from, to);
}

}  // namespace

// Reports like Misuse but drops its result, so that callers get the error code of Direct3D 9.
HRESULT Refuse(std::string_view call, std::string_view what) {
  Misuse(call, what);
  return D3DERR_INVALIDCALL;
}

// The second argument of Gpu is the code for a device that is gone: D3DERR_DEVICEREMOVED on 9Ex
// and D3DERR_DEVICELOST on plain Direct3D 9.
Device9::Device9(Direct3D9& direct3d, Adapter adapter, const D3DDEVICE_CREATION_PARAMETERS& creation)
    : Object("IDirect3DDevice9"),
      Gpu(std::move(adapter), direct3d.IsExtended() ? D3DERR_DEVICEREMOVED : D3DERR_DEVICELOST),
      m_pDirect3d(&direct3d),
      m_creation(creation) {}

// The class implements the Ex interface in either case, so a plain device has to deny it by its
// IID.
bool Device9::Hides(REFIID iid) const { return !m_pDirect3d->IsExtended() && iid == __uuidof(IDirect3DDevice9Ex); }

// The handle argument has three meanings. A null pointer asks for private memory, a pointer to a
// null handle for new shared memory whose handle is written back, and a pointer to a handle for
// the memory that it names.
HRESULT Device9::ProvideStorage(std::string_view call, const SurfaceRequest& request, HANDLE* sharedHandle,
                                std::shared_ptr<Storage>& storage) const {
  const StorageDescription description = {.format = FindD3D9Format(request.format),
                                          .width = request.width,
                                          .height = request.height,
                                          .shared = sharedHandle != nullptr,
                                          .renderTarget = (request.usage & D3DUSAGE_RENDERTARGET) != 0};
  // The lookup gives null for an unknown format. This has to be settled before the description
  // reaches Storage.
  if (description.format == nullptr) return D3DERR_INVALIDCALL;
  if (description.shared && (!m_pDirect3d->IsExtended() || request.pool != D3DPOOL_DEFAULT)) {
    return Misuse(call, "only the default pool of a 9Ex device is shared");
  }
  if (sharedHandle != nullptr && *sharedHandle != nullptr) {
    return OpenStorage(call, description, *sharedHandle, Hardware(), storage);
  }

  ZEV_RETURN_IF_FAILED(Storage::Allocate(call, description, {Runtime::Direct3D9, Hardware().luid}, storage));
  // Written only after the allocation has succeeded, so a failure leaves the client's handle null.
  if (sharedHandle != nullptr) *sharedHandle = storage->SharedHandle();
  return S_OK;
}

// T is the class to build and Interface the type the client receives. T must have a constructor
// that takes the device, the request and the storage, as Surface9 and Texture9 do.
template <class T, class Interface>
HRESULT Device9::CreateResource(std::string_view call, const SurfaceRequest& request, HANDLE* sharedHandle,
                                Interface** out) {
  ZEV_RETURN_IF_FAILED(ClearOut(call, out));
  ZEV_RETURN_IF_FAILED(EnterWork(call, {{"width", request.width},
                                        {"height", request.height},
                                        {"format", request.format},
                                        {"usage", request.usage},
                                        {"pool", request.pool},
                                        {"shared", sharedHandle != nullptr}}));
  std::shared_ptr<Storage> storage;
  // Memory comes before the object, so the new object has its storage from the start and a failure
  // leaves the out pointer as ClearOut set it.
  ZEV_RETURN_IF_FAILED(ProvideStorage(call, request, sharedHandle, storage));
  return Create<T>(out, *this, request, std::move(storage));
}

HRESULT Device9::GetDirect3D(IDirect3D9** direct3d) {
  constexpr auto kCall = "IDirect3DDevice9::GetDirect3D";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, direct3d));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  return HandOut(m_pDirect3d.Get(), direct3d);
}

HRESULT Device9::GetDeviceCaps(D3DCAPS9* caps) {
  // The parent answers for the adapter that the device was created on. It gets this method's name,
  // so the call is reported under the name that the client used.
  return m_pDirect3d->ReadCaps("IDirect3DDevice9::GetDeviceCaps", m_creation.AdapterOrdinal, caps);
}

HRESULT Device9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* creation) {
  constexpr auto kCall = "IDirect3DDevice9::GetCreationParameters";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, creation));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  *creation = m_creation;
  return S_OK;
}

HRESULT Device9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  constexpr auto kCall = "IDirect3DDevice9::CreateQuery";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, query));
  ZEV_RETURN_IF_FAILED(EnterWork(kCall));
  // Other query types get D3DERR_NOTAVAILABLE, the usual Direct3D 9 answer to a client that probes
  // for support, and are not treated as misuse.
  return type == D3DQUERYTYPE_EVENT ? Create<Query9>(query, *this) : D3DERR_NOTAVAILABLE;
}

HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  // Stops for 0 as well, which in Direct3D 9 asks for the full chain of levels.
  if (levels != 1) StopAtUnimplemented("IDirect3DDevice9::CreateTexture with mip levels");
  // A system memory texture can be locked whatever its usage. In the default pool, only one with
  // D3DUSAGE_DYNAMIC can.
  const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
  return CreateResource<Texture9>("IDirect3DDevice9::CreateTexture", {width, height, format, usage, pool, lockable},
                                  sharedHandle, texture);
}

HRESULT Device9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                    DWORD /*quality*/, BOOL lockable, IDirect3DSurface9** surface,
                                    HANDLE* sharedHandle) {
  if (multisample != D3DMULTISAMPLE_NONE) {
    StopAtUnimplemented("IDirect3DDevice9::CreateRenderTarget with multisampling");
  }
  // Usage and pool are not the client's choice here, but lockable is; any value other than FALSE
  // counts as true.
  return CreateResource<Surface9>("IDirect3DDevice9::CreateRenderTarget",
                                  {width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, lockable != FALSE},
                                  sharedHandle, surface);
}

HRESULT Device9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  // Usage is 0, and lockable is left at the default of SurfaceRequest.
  return CreateResource<Surface9>("IDirect3DDevice9::CreateOffscreenPlainSurface", {width, height, format, 0, pool},
                                  sharedHandle, surface);
}

HRESULT Device9::CreateOffscreenPlainSurfaceEx(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle, DWORD usage) {
  // Differs from the plain call only in that the client's usage goes into the request.
  return CreateResource<Surface9>("IDirect3DDevice9::CreateOffscreenPlainSurfaceEx",
                                  {width, height, format, usage, pool}, sharedHandle, surface);
}

HRESULT Device9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                             const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) {
  constexpr auto kCall = "IDirect3DDevice9::StretchRect";
  ZEV_RETURN_IF_FAILED(EnterWork(kCall, {{"hasSourceRect", sourceRect != nullptr},
                                         {"hasDestinationRect", destinationRect != nullptr},
                                         {"filter", filter}}));
  const auto* from = ResolveChild<Surface9>(kCall, *this, source);
  const auto* to = ResolveChild<Surface9>(kCall, *this, destination);
  if (from == nullptr || to == nullptr) return D3DERR_INVALIDCALL;
  // A missing rectangle means the whole surface. It is filled in before the check, so
  // StretchRefusal sees real sizes on both sides: 64x64 into 128x128 without rectangles counts as
  // stretching.
  const RECT fromRect = sourceRect != nullptr ? *sourceRect : from->Bounds();
  const RECT toRect = destinationRect != nullptr ? *destinationRect : to->Bounds();
  if (const char* refusal = StretchRefusal(*from, fromRect, *to, toRect, filter, Hardware().stretchRectFromTextures))
    return Refuse(kCall, refusal);
  // The destination does the copying, with subresource 0 on both sides. AllowedApart admits a copy
  // within one surface, whose rectangles StretchRefusal has already found not to overlap.
  return to->CopyFrom(kCall, 0, toRect, *from, 0, fromRect, Resource::OneSubresource::AllowedApart);
}

// Clients of these two try one way of copying after another, so a wrong pool or format is an error and not misuse.

HRESULT Device9::GetRenderTargetData(IDirect3DSurface9* source, IDirect3DSurface9* destination) {
  constexpr auto kCall = "IDirect3DDevice9::GetRenderTargetData";
  ZEV_RETURN_IF_FAILED(EnterWork(kCall));
  const auto* from = ResolveChild<Surface9>(kCall, *this, source);
  const auto* to = ResolveChild<Surface9>(kCall, *this, destination);
  // The null tests stand first because the rest reads through both pointers. The copy goes one
  // way, from a render target to system memory of the same size and format.
  if (from == nullptr || to == nullptr || from->Request().format != to->Request().format || !to->HasSizeOf(*from) ||
      (from->Request().usage & D3DUSAGE_RENDERTARGET) == 0 || to->Request().pool != D3DPOOL_SYSTEMMEM) {
    return D3DERR_INVALIDCALL;
  }
  return to->CopyFrom(kCall, 0, to->Bounds(), *from, 0, from->Bounds());
}

HRESULT Device9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                               const POINT* destinationPoint) {
  constexpr auto kCall = "IDirect3DDevice9::UpdateSurface";
  ZEV_RETURN_IF_FAILED(EnterWork(kCall, {{"hasSourceRect", sourceRect != nullptr}}));
  const auto* from = ResolveChild<Surface9>(kCall, *this, source);
  const auto* to = ResolveChild<Surface9>(kCall, *this, destination);
  // The opposite direction to GetRenderTargetData: the source must be in system memory and the
  // destination in the default pool.
  if (from == nullptr || to == nullptr || from->Request().format != to->Request().format ||
      from->Request().pool != D3DPOOL_SYSTEMMEM || to->Request().pool != D3DPOOL_DEFAULT) {
    return D3DERR_INVALIDCALL;
  }
  const RECT rect = sourceRect != nullptr ? *sourceRect : from->Bounds();
  // No point means the top left corner of the destination.
  const POINT at = destinationPoint != nullptr ? *destinationPoint : POINT{};
  // The destination takes its size from the source rectangle, so this copy never stretches. Source
  // (16, 8, 48, 40) placed at (100, 50) fills (100, 50, 132, 82).
  return to->CopyFrom(kCall, 0, {at.x, at.y, at.x + rect.right - rect.left, at.y + rect.bottom - rect.top}, *from, 0,
                      rect);
}

}  // namespace zev::emulator
