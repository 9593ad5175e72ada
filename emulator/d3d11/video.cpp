// The video interfaces of the Direct3D 11 device and its context: a thin layer over the decode block.
#include <span>
#include <utility>
#include <vector>

#include "emulator/d3d11/context.h"
#include "emulator/d3d11/device.h"
#include "emulator/d3d11/texture.h"
#include "emulator/decode/decoder.h"

namespace zev::emulator {
namespace {

// Clients fill these records and pass them by pointer, so a different layout would make the code
// read the wrong fields. The build fails instead. The first two records hold no pointers and have
// one size for 32 and 64 bits.
static_assert(sizeof(D3D11_VIDEO_DECODER_DESC) == 28);
static_assert(sizeof(D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC) == 24);
static_assert(sizeof(D3D11_VIDEO_DECODER_BUFFER_DESC) == (sizeof(void*) == 4 ? 64 : 72));
// Three pointers and four 32-bit numbers make 28 bytes with 4-byte pointers. With 8-byte pointers
// they make 40, and 8 bytes of padding bring that to 48.
static_assert(sizeof(D3D11_VIDEO_DECODER_EXTENSION) == (sizeof(void*) == 4 ? 28 : 48));

// Gives the shared Decoder a COM identity. The context methods resolve the client's pointer to
// this class and then work on the Decoder part alone.
class VideoDecoder11 final : public Object<ID3D11VideoDecoder>, public Decoder {
 public:
  VideoDecoder11(Gpu& gpu, const DecoderRequest& request) : Object("ID3D11VideoDecoder"), Decoder(gpu, request) {}
};

// Remembers which texture slice to decode into and for which profile. Neither changes after
// construction; DecoderBeginFrame reads both.
class OutputView11 final : public Object<ID3D11VideoDecoderOutputView>, public GpuChild {
 public:
  // Bases are initialised before members, so the owner is read from target before m_target moves
  // from it.
  OutputView11(const GUID& profile, DecodeTarget target)
      : Object("ID3D11VideoDecoderOutputView"),
        GpuChild(target.resource->Owner()),
        m_profile(profile),
        m_target(std::move(target)) {}

  [[nodiscard]] const GUID& Profile() const { return m_profile; }
  [[nodiscard]] const DecodeTarget& Target() const { return m_target; }

 private:
  GUID m_profile;
  DecodeTarget m_target;
};

// Shared by the two configuration methods, so that an index means the same in both. The list
// depends on profile, width and height; the output format is only noted with the call and does not
// narrow it.
HRESULT QueryConfigs(std::string_view call, const Gpu& gpu, const D3D11_VIDEO_DECODER_DESC* description,
                     std::vector<D3D11_VIDEO_DECODER_CONFIG>& configs) {
  if (description == nullptr) return Misuse(call, "no description");
  ZEV_RETURN_IF_FAILED(gpu.EnterWork(call, {{"width", description->SampleWidth},
                                            {"height", description->SampleHeight},
                                            {"format", description->OutputFormat}}));
  configs = ListConfigs(description->Guid, description->SampleWidth, description->SampleHeight);
  return S_OK;
}

}  // namespace

HRESULT Device11::GetVideoDecoderConfigCount(const D3D11_VIDEO_DECODER_DESC* description, UINT* count) {
  constexpr auto kCall = "ID3D11VideoDevice::GetVideoDecoderConfigCount";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, count));
  std::vector<D3D11_VIDEO_DECODER_CONFIG> configs;
  // The list is built anew on each call, and nothing is kept on the device between the count and
  // the later query.
  ZEV_RETURN_IF_FAILED(QueryConfigs(kCall, *this, description, configs));
  *count = static_cast<UINT>(configs.size());
  return S_OK;
}

HRESULT Device11::GetVideoDecoderConfig(const D3D11_VIDEO_DECODER_DESC* description, UINT index,
                                        D3D11_VIDEO_DECODER_CONFIG* config) {
  constexpr auto kCall = "ID3D11VideoDevice::GetVideoDecoderConfig";
  std::vector<D3D11_VIDEO_DECODER_CONFIG> configs;
  ZEV_RETURN_IF_FAILED(QueryConfigs(kCall, *this, description, configs));
  // With two configurations, indexes 0 and 1 are valid and 2 is misuse. An empty list refuses
  // every index.
  if (config == nullptr || index >= configs.size()) return Misuse(kCall, "no such configuration, or no room for it");
  *config = configs[index];
  return S_OK;
}

HRESULT Device11::CreateVideoDecoder(const D3D11_VIDEO_DECODER_DESC* description,
                                     const D3D11_VIDEO_DECODER_CONFIG* config, ID3D11VideoDecoder** decoder) {
  constexpr auto kCall = "ID3D11VideoDevice::CreateVideoDecoder";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, decoder));
  if (description == nullptr || config == nullptr) return Misuse(kCall, "no description or no configuration");
  // Puts the Direct3D 11 arguments into the form that the decode block takes. The configuration is
  // copied, so the client may reuse its record after the call.
  const DecoderRequest request = {.api = Api::Direct3D11,
                                  .profile = description->Guid,
                                  .width = description->SampleWidth,
                                  .height = description->SampleHeight,
                                  .format = description->OutputFormat,
                                  .config = *config};
  // Admission comes before creation, so a refused request leaves no decoder object behind.
  ZEV_RETURN_IF_FAILED(AdmitDecoder(kCall, *this, request));
  return Create<VideoDecoder11>(decoder, *this, request);
}

HRESULT Device11::CreateVideoDecoderOutputView(ID3D11Resource* resource,
                                               const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC* description,
                                               ID3D11VideoDecoderOutputView** view) {
  constexpr auto kCall = "ID3D11VideoDevice::CreateVideoDecoderOutputView";
  ZEV_RETURN_IF_FAILED(ClearOut(kCall, view));
  ZEV_RETURN_IF_FAILED(EnterWork(kCall));
  // Turns the client's interface pointer into our own class and ties it to this device.
  // Description() and Shape() below need the result, so null ends the call.
  auto* texture = ResolveChild<Texture11>(kCall, *this, resource);
  if (texture == nullptr) return E_INVALIDARG;
  if ((texture->Description().BindFlags & D3D11_BIND_DECODER) == 0) {
    return Misuse(kCall, "a texture without D3D11_BIND_DECODER");
  }
  // The order matters: the null test protects the reads after it, and ViewDimension must be known
  // before the Texture2D member of the union means anything. A texture with 4 slices accepts
  // slices 0 to 3.
  if (description == nullptr || description->ViewDimension != D3D11_VDOV_DIMENSION_TEXTURE2D ||
      description->Texture2D.ArraySlice >= texture->Shape().slices) {
    return Misuse(kCall, "a view of something that the texture does not have");
  }
  // The profile is stored with the view so that DecoderBeginFrame can compare it with the
  // decoder's.
  return Create<OutputView11>(view, description->DecodeProfile,
                              DecodeTarget{texture->Identity(), texture, description->Texture2D.ArraySlice});
}

// The common frame of the decoder calls: it enters the context, resolves the decoder and runs the
// operation on it. The auto parameter makes this a template, so its body must stand before the
// callers below.
HRESULT Context11::WithDecoder(std::string_view call, ID3D11VideoDecoder* decoder, const auto& operation) {
  // A named local, so that the visit lasts until the operation has returned. An unnamed temporary
  // would end at once.
  const Visit visit(*this, call);
  auto* ours = ResolveChild<VideoDecoder11>(call, m_device, decoder);
  return ours != nullptr ? operation(call, *ours) : E_INVALIDARG;
}

HRESULT Context11::GetDecoderBuffer(ID3D11VideoDecoder* decoder, D3D11_VIDEO_DECODER_BUFFER_TYPE type, UINT* size,
                                    void** data) {
  // GetBuffer takes the data pointer before the size, the reverse of the Direct3D 11 order.
  return WithDecoder("ID3D11VideoContext::GetDecoderBuffer", decoder,
                     [&](std::string_view call, Decoder& block) { return block.GetBuffer(call, type, data, size); });
}

HRESULT Context11::ReleaseDecoderBuffer(ID3D11VideoDecoder* decoder, D3D11_VIDEO_DECODER_BUFFER_TYPE type) {
  return WithDecoder("ID3D11VideoContext::ReleaseDecoderBuffer", decoder,
                     [&](std::string_view call, Decoder& block) { return block.ReleaseBuffer(call, type); });
}

// Opens the frame that SubmitDecoderBuffers feeds and DecoderEndFrame closes.
HRESULT Context11::DecoderBeginFrame(ID3D11VideoDecoder* decoder, ID3D11VideoDecoderOutputView* view, UINT keySize,
                                     const void* key) {
  return WithDecoder("ID3D11VideoContext::DecoderBeginFrame", decoder, [&](std::string_view call, Decoder& block) {
    // The view is resolved against the same device as the decoder, so the two cannot come from
    // different devices.
    const auto* output = ResolveChild<OutputView11>(call, m_device, view);
    if (output == nullptr) return E_INVALIDARG;
    if (output->Profile() != block.Request().profile) return Misuse(call, "a view made for another profile");
    if (keySize != 0 || key != nullptr) return Misuse(call, "a content key, although nothing is encrypted");
    return block.BeginFrame(call, output->Target());
  });
}

HRESULT Context11::SubmitDecoderBuffers(ID3D11VideoDecoder* decoder, UINT count,
                                        const D3D11_VIDEO_DECODER_BUFFER_DESC* buffers) {
  return WithDecoder("ID3D11VideoContext::SubmitDecoderBuffers", decoder, [&](std::string_view call, Decoder& block) {
    // Must come before the span, which would otherwise run over a null pointer. A count of 0 with
    // a valid pointer passes an empty list on to Submit.
    if (buffers == nullptr) return Misuse(call, "no descriptors");
    std::vector<BufferDescriptor> descriptors;
    descriptors.reserve(count);
    for (const auto& buffer : std::span(buffers, count)) {
      // Only type, offset and size go on to the decoder; the other fields of the client's
      // descriptor are not looked at.
      descriptors.push_back({buffer.BufferType, buffer.DataOffset, buffer.DataSize});
    }
    return block.Submit(call, descriptors);
  });
}

HRESULT Context11::DecoderEndFrame(ID3D11VideoDecoder* decoder) {
  return WithDecoder("ID3D11VideoContext::DecoderEndFrame", decoder,
                     [](std::string_view call, Decoder& block) { return block.EndFrame(call); });
}

HRESULT Context11::DecoderExtension(ID3D11VideoDecoder* decoder, const D3D11_VIDEO_DECODER_EXTENSION* extension) {
  return WithDecoder("ID3D11VideoContext::DecoderExtension", decoder, [&](std::string_view call, Decoder& block) {
    // The record is turned into an Extension only after the null test, since the conversion reads
    // it.
    return extension != nullptr ? block.Extend(call, Extension(*extension)) : Misuse(call, "no extension record");
  });
}

}  // namespace zev::emulator
