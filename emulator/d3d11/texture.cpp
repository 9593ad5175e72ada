/*
 * Makes Direct3D 11 textures over a Storage, either new or opened from a shared handle. Allocate
 * checks the format, the shape, the flags against the usage and then the adapter's abilities, and
 * asks for memory only when all of these pass. Open works the other way round and rebuilds a
 * description from the storage that the handle names. Both end in the same constructor, and the
 * getters answer from the description kept there.
 */
#include "emulator/d3d11/texture.h"

#include <utility>

namespace zev::emulator {
namespace {

bool IsShared(const D3D11_TEXTURE2D_DESC& description) {
  return (description.MiscFlags & D3D11_RESOURCE_MISC_SHARED) != 0;
}

// Compares whole flag words in most places, so one extra flag is enough to fail. A dynamic texture
// with CPU write access and the shader resource flag passes with ArraySize 1 and fails with 2.
// Usages without a case, such as immutable, are refused.
bool FlagsSuitUsage(const D3D11_TEXTURE2D_DESC& description) {
  switch (description.Usage) {
    case D3D11_USAGE_DEFAULT: return description.CPUAccessFlags == 0;
    case D3D11_USAGE_DYNAMIC:
      return description.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE &&
             description.BindFlags == D3D11_BIND_SHADER_RESOURCE && description.ArraySize == 1 &&
             !IsShared(description);
    case D3D11_USAGE_STAGING:
      // A staging texture needs some CPU access, read or write, and may not be bound to the
      // pipeline at all.
      return description.CPUAccessFlags != 0 && description.BindFlags == 0 && !IsShared(description);
    default: return false;
  }
}

// What the driver offers beyond the rules of the run-time.
bool AdapterOffers(const Adapter& adapter, const Format& format, const D3D11_TEXTURE2D_DESC& description) {
  if (!format.IsVideo()) return true;
  const auto asks = [&](UINT flag) { return (description.BindFlags & flag) != 0; };
  // Each term reads as "offered, or not asked for". On an adapter without videoShaderResources, an
  // NV12 texture that asks for decoder and shader resource fails, while one that asks for the
  // decoder alone passes.
  return (adapter.videoShaderResources || !asks(D3D11_BIND_SHADER_RESOURCE)) &&
         (adapter.videoUnorderedAccess || !asks(D3D11_BIND_UNORDERED_ACCESS)) &&
         (adapter.videoSharing || !IsShared(description));
}

}  // namespace

HRESULT Texture11::Allocate(std::string_view call, Device11& device, const D3D11_TEXTURE2D_DESC& description,
                            ID3D11Texture2D** texture) {
  const Format* format = FindDxgiFormat(description.Format);
  if (format == nullptr) return E_INVALIDARG;
  // This also refuses MipLevels 0, which in Direct3D 11 asks for the full chain.
  if (description.MipLevels != 1 || description.SampleDesc.Count != 1) {
    return Misuse(call, "anything but one mip level and one sample");
  }
  if (!FlagsSuitUsage(description)) return Misuse(call, "flags that the usage does not allow");
  if ((description.BindFlags & D3D11_BIND_DECODER) != 0 && !format->IsDecodeTarget()) {
    return Misuse(call, "a decode target that is neither NV12 nor YUY2");
  }
  // A plain error and not misuse: the description keeps the rules, and only this adapter lacks the
  // feature.
  if (!AdapterOffers(device.Hardware(), *format, description)) return E_INVALIDARG;

  std::shared_ptr<Storage> storage;
  ZEV_RETURN_IF_FAILED(Storage::Allocate(call,
                                         {.format = format,
                                          .width = description.Width,
                                          .height = description.Height,
                                          .slices = description.ArraySize,
                                          .shared = IsShared(description),
                                          .renderTarget = (description.BindFlags & D3D11_BIND_RENDER_TARGET) != 0},
                                         {Runtime::Direct3D11, device.Hardware().luid}, storage));
  return Create<Texture11>(texture, device, description, std::move(storage));
}

ComPtr<Texture11> Texture11::Open(std::string_view call, Device11& device, HANDLE sharedHandle) {
  std::shared_ptr<Storage> storage = Storage::Open(call, sharedHandle, Runtime::Direct3D11, device.Hardware());
  // A storage format may have no DXGI counterpart, marked by 0. Going on would describe the
  // texture as DXGI_FORMAT_UNKNOWN.
  if (storage == nullptr || storage->Description().format->dxgi == 0) return nullptr;

  const StorageDescription& shape = storage->Description();
  // Usage and CPUAccessFlags stay zero, which means default usage without CPU access, a pair that
  // FlagsSuitUsage accepts.
  D3D11_TEXTURE2D_DESC description = {};
  description.Width = shape.width;
  description.Height = shape.height;
  description.MipLevels = 1;
  description.ArraySize = shape.slices;
  description.Format = static_cast<DXGI_FORMAT>(shape.format->dxgi);
  description.SampleDesc.Count = 1;
  // The storage remembers only whether it is a render target, so the other flags are not
  // recovered. An opened texture never has D3D11_BIND_DECODER, and CreateVideoDecoderOutputView
  // therefore refuses it.
  description.BindFlags = D3D11_BIND_SHADER_RESOURCE | (shape.renderTarget ? D3D11_BIND_RENDER_TARGET : 0);
  description.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
  return Make<Texture11>(device, description, std::move(storage));
}

Texture11::Texture11(Device11& device, const D3D11_TEXTURE2D_DESC& description, std::shared_ptr<Storage> storage)
    : Object("ID3D11Texture2D"), Resource(device, std::move(storage)), m_device(device), m_description(description) {}

void Texture11::GetDevice(ID3D11Device** device) {
  // A getter that returns void cannot pass on a failure, so it calls Note where methods with a
  // result call Enter.
  Note("ID3D11Texture2D::GetDevice");
  HandOut(&m_device, device);
}

void Texture11::GetDesc(D3D11_TEXTURE2D_DESC* description) {
  Note("ID3D11Texture2D::GetDesc");
  *description = m_description;
}

void Texture11::GetType(D3D11_RESOURCE_DIMENSION* dimension) {
  Note("ID3D11Texture2D::GetType");
  *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}

HRESULT Texture11::GetPrivateData(REFGUID key, UINT* size, void* data) {
  constexpr auto kCall = "ID3D11Texture2D::GetPrivateData";
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  // The size is read through the pointer in the next step, so null has to be stopped here.
  if (size == nullptr) return Misuse(kCall, "no size");
  return ReadPrivateData(key, data, *size, {DXGI_ERROR_NOT_FOUND, DXGI_ERROR_MORE_DATA});
}

HRESULT Texture11::SetPrivateData(REFGUID key, UINT size, const void* data) {
  ZEV_RETURN_IF_FAILED(Enter("ID3D11Texture2D::SetPrivateData", {{"size", size}}));
  WritePrivateData(key, data, size);
  return S_OK;
}

HRESULT Texture11::GetSharedHandle(HANDLE* handle) {
  constexpr auto kCall = "IDXGIResource::GetSharedHandle";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, handle));
  ZEV_RETURN_IF_FAILED(Enter(kCall));
  *handle = Memory()->SharedHandle();
  return S_OK;
}

}  // namespace zev::emulator
