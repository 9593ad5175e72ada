// The DXVA2 decoder service and its decoders: a thin layer over the decode block. For any thread.
#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "emulator/d3d9/device.h"
#include "emulator/d3d9/surface.h"
#include "emulator/decode/decoder.h"
#include "emulator/entry_points.h"

namespace zev::emulator {
namespace {

static_assert(sizeof(DXVA2_VideoDesc) == 40);
// Ten 32-bit fields and a pointer: 40 + 4 bytes, or 40 + 8. Execute steps through the client's
// array by this size, so a different declaration would misread each descriptor after the first.
static_assert(sizeof(DXVA2_DecodeBufferDesc) == (sizeof(void*) == 4 ? 44 : 48));

// MinGW-w64 declares DXVA2_ConfigPictureDecode 4 bytes too large. What a real driver reads and writes behind those
// pointers is the Direct3D 11 record.
using Config = D3D11_VIDEO_DECODER_CONFIG;

using Targets = std::vector<ComPtr<Surface9>>;

// A picture names each target by its place in the list that the decoder was created with.
std::vector<DecodeTarget> IndexedTargets(const Targets& targets) {
  // The order must stay that of the client's array, since the position in this list becomes the
  // picture index that ReferenceBook checks.
  std::vector<DecodeTarget> indexed;
  for (const ComPtr<Surface9>& target : targets) indexed.push_back({target, target.Get()});
  return indexed;
}

class VideoDecoder9 final : public Object<IDirectXVideoDecoder> {
 public:
  VideoDecoder9(Gpu& gpu, const DecoderRequest& request, Targets targets)
      : Object("IDirectXVideoDecoder"),
        m_targets(std::move(targets)),
        m_decoder(gpu, request, IndexedTargets(m_targets)) {}

  HRESULT STDMETHODCALLTYPE GetBuffer(UINT type, void** data, UINT* size) override {
    return m_decoder.GetBuffer("IDirectXVideoDecoder::GetBuffer", type, data, size);
  }

  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT type) override {
    return m_decoder.ReleaseBuffer("IDirectXVideoDecoder::ReleaseBuffer", type);
  }

  HRESULT STDMETHODCALLTYPE BeginFrame(IDirect3DSurface9* target, void* /*protection*/) override {
    constexpr auto kCall = "IDirectXVideoDecoder::BeginFrame";
    // The pointer is only compared, not dereferenced, until it is known to be one of the decoder's
    // own surfaces. Null matches nothing, because CreateVideoDecoder puts no null in the list.
    const auto found = std::ranges::find_if(m_targets, [&](const auto& own) { return own.Get() == target; });
    if (found == m_targets.end()) return Misuse(kCall, "a surface that the decoder was not created with");
    return m_decoder.BeginFrame(kCall, {target, found->Get()});
  }

  HRESULT STDMETHODCALLTYPE Execute(const DXVA2_DecodeExecuteParams* parameters) override {
    constexpr auto kCall = "IDirectXVideoDecoder::Execute";
    if (parameters == nullptr) return Misuse(kCall, "no parameters");
    // One call carries either an extension or buffers, never both. An extension is taken first, so
    // it needs no descriptor array; without one the array pointer is required even when the count
    // is 0.
    if (parameters->pExtensionData != nullptr) {
      if (parameters->NumCompBuffers != 0) return Misuse(kCall, "buffers together with an extension");
      return m_decoder.Extend(kCall, Extension(*parameters->pExtensionData));
    }
    if (parameters->pCompressedBuffers == nullptr) return Misuse(kCall, "no descriptors");
    // Only type, offset and size are carried over to the decode block's own descriptor; the other
    // fields of the DXVA2 record are ignored.
    std::vector<BufferDescriptor> descriptors;
    descriptors.reserve(parameters->NumCompBuffers);
    for (const auto& buffer : std::span(parameters->pCompressedBuffers, parameters->NumCompBuffers)) {
      descriptors.push_back({buffer.CompressedBufferType, buffer.DataOffset, buffer.DataSize});
    }
    return m_decoder.Submit(kCall, descriptors);
  }

  HRESULT STDMETHODCALLTYPE EndFrame(HANDLE* /*complete*/) override {
    return m_decoder.EndFrame("IDirectXVideoDecoder::EndFrame");
  }

 private:
  // Declared before the decoder because members are initialised in this order: the constructor
  // builds the decoder's index list from m_targets, which must have been filled by then.
  // Destruction runs the other way, so the targets outlive the decoder.
  Targets m_targets;
  Decoder m_decoder;
};

class VideoService final : public Object<IDirectXVideoDecoderService> {
 public:
  explicit VideoService(Device9& device) : Object("IDirectXVideoDecoderService"), m_pDevice(&device) {}

  HRESULT STDMETHODCALLTYPE CreateSurface(UINT width, UINT height, UINT backBuffers, D3DFORMAT format, D3DPOOL pool,
                                          DWORD usage, DWORD type, IDirect3DSurface9** surfaces,
                                          HANDLE* sharedHandle) override {
    constexpr auto kCall = "IDirectXVideoAccelerationService::CreateSurface";
    constexpr UINT kMaxSurfaces = 1024;
    // The count excludes the first surface: backBuffers of 3 makes 4, and the highest accepted
    // value, 1023, makes 1024. Testing before the addition also keeps the largest UINT from
    // wrapping round to 0.
    if (surfaces == nullptr || backBuffers >= kMaxSurfaces) return Misuse(kCall, "no room, or an absurd count");
    const std::span<IDirect3DSurface9*> out(surfaces, backBuffers + 1);
    // Cleared before the remaining checks, so that a call that fails later leaves no stale
    // pointers for the client to release.
    std::ranges::fill(out, nullptr);
    if (sharedHandle != nullptr) return Misuse(kCall, "a shared handle, which is reserved");
    ZEV_RETURN_IF_FAILED(m_pDevice->EnterWork(
        kCall,
        {{"width", width}, {"height", height}, {"backBuffers", backBuffers}, {"format", format}, {"type", type}}));

    // What the runtime makes for the decoder and the video processor are render targets, which StretchRect copies only
    // into other render targets; the driver lets the host lock them.
    const DWORD renderTarget = type == DXVA2_VideoSoftwareRenderTarget ? 0 : D3DUSAGE_RENDERTARGET;
    // The last value is true only for a decoder render target. A software render target gets
    // neither that nor the render-target usage added above.
    const SurfaceRequest request = {
        width, height, format, usage | renderTarget, pool, true, type == DXVA2_VideoDecoderRenderTarget};
    // All storage is obtained before the first surface is made. If the third of four fails, the
    // call returns with every output still null, and the vector lets go of the two storages
    // already provided.
    std::vector<std::shared_ptr<Storage>> storages(out.size());
    for (auto& storage : storages) ZEV_RETURN_IF_FAILED(m_pDevice->ProvideStorage(kCall, request, nullptr, storage));
    for (size_t i = 0; i < out.size(); ++i) Create<Surface9>(&out[i], *m_pDevice.Get(), request, storages[i]);
    return S_OK;
  }

  // Without `configs` only the count is wanted.
  HRESULT STDMETHODCALLTYPE GetDecoderConfigurations(REFGUID profile, const DXVA2_VideoDesc* video,
                                                     IUnknown* /*reserved*/, UINT* count,
                                                     DXVA2_ConfigPictureDecode** configs) override {
    constexpr auto kCall = "IDirectXVideoDecoderService::GetDecoderConfigurations";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, count));
    if (configs != nullptr) *configs = nullptr;
    if (video == nullptr) return Misuse(kCall, "no description");
    ZEV_RETURN_IF_FAILED(m_pDevice->EnterWork(kCall, {{"width", video->SampleWidth},
                                                      {"height", video->SampleHeight},
                                                      {"format", video->Format},
                                                      {"sampleFormat", video->SampleFormat.value}}));

    // An empty list is no failure: the call succeeds with a count of 0 and a null array.
    const std::vector<Config> list = ListConfigs(profile, video->SampleWidth, video->SampleHeight);
    if (configs != nullptr && !list.empty()) {
      // The client owns this block and frees it with CoTaskMemFree, so it must come from the COM
      // allocator. Its records lie sizeof(Config) apart, not the size of the declared DXVA2 type.
      void* memory = CoTaskMemAlloc(list.size() * sizeof(Config));
      if (memory == nullptr) return E_OUTOFMEMORY;
      std::memcpy(memory, list.data(), list.size() * sizeof(Config));
      *configs = static_cast<DXVA2_ConfigPictureDecode*>(memory);
    }
    *count = static_cast<UINT>(list.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CreateVideoDecoder(REFGUID profile, const DXVA2_VideoDesc* video,
                                               DXVA2_ConfigPictureDecode* config, IDirect3DSurface9** surfaces,
                                               UINT surfaceCount, IDirectXVideoDecoder** decoder) override {
    constexpr auto kCall = "IDirectXVideoDecoderService::CreateVideoDecoder";
    ZEV_RETURN_IF_FAILED(ClearOut(kCall, decoder));
    if (video == nullptr || config == nullptr || surfaces == nullptr || surfaceCount == 0) {
      return Misuse(kCall, "no description, no configuration or no targets");
    }
    DecoderRequest request = {.api = Api::Dxva2,
                              .profile = profile,
                              .width = video->SampleWidth,
                              .height = video->SampleHeight,
                              .format = video->Format,
                              .targetCount = surfaceCount};
    // Copies only the bytes of the Direct3D 11 record. Copying by the declared type of the pointer
    // could read past the end of what the client supplied.
    std::memcpy(&request.config, config, sizeof(Config));
    ZEV_RETURN_IF_FAILED(AdmitDecoder(kCall, *m_pDevice.Get(), request));

    // Each entry holds a reference, so returning from the loop on a bad surface releases those
    // gathered before it. The order is kept, as it gives the targets their indices.
    Targets targets;
    for (IDirect3DSurface9* surface : std::span(surfaces, surfaceCount)) {
      auto* target = ResolveChild<Surface9>(kCall, *m_pDevice.Get(), surface);
      if (target == nullptr) return E_INVALIDARG;
      // Both conditions are needed: the surface must have been requested as a decode target, and
      // its format must be one that the decoder can write.
      if (!target->Request().decodeTarget || !target->Shape().format->IsDecodeTarget()) {
        return Misuse(kCall, "a surface that is no NV12 or YUY2 decode target");
      }
      targets.emplace_back(target);
    }
    return Create<VideoDecoder9>(decoder, *m_pDevice.Get(), request, std::move(targets));
  }

 private:
  // Keeps the device alive for as long as a client holds the service.
  ComPtr<Device9> m_pDevice;
};

}  // namespace

// Reached directly or through the device manager's GetVideoService, which passes the device it
// holds. The device has to be one of the emulator's own, since the service works on Device9 rather
// than on the public interface.
HRESULT CreateVideoService(IDirect3DDevice9* device, REFIID iid, void** service) {
  constexpr auto kCall = "DXVA2CreateVideoService";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, service));
  auto* ours = Resolve<Device9>(device);
  if (ours == nullptr) return Misuse(kCall, "a null, dead or foreign device");
  ZEV_RETURN_IF_FAILED(ours->EnterWork(kCall));
  return Make<VideoService>(*ours)->QueryInterface(iid, service);
}

}  // namespace zev::emulator
