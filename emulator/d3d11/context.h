// The immediate context of a Direct3D 11 device, with its video interface. Two threads may be in it at once only
// when the device is multithread protected; anything else is misuse.
#pragma once

#include <atomic>
#include <string_view>

#include "emulator/core/object.h"
#include "emulator/d3d11/device.h"

namespace zev::emulator {

// One object serves both interfaces, so the drawing and the video calls of a device share one
// count of visitors. It has no textures, decoders or queue of its own: they arrive as arguments or
// are reached through the device.
class Context11 final : public Object<ID3D11DeviceContext, ID3D11VideoContext> {
 public:
  // Takes over the device's identity instead of having one of its own. The device makes the
  // context while it is itself under construction, so nothing more than that identity should be
  // asked of it here.
  explicit Context11(Device11& device) : Object("ID3D11DeviceContext", device.Identity()), m_device(device) {}

  // ID3D11DeviceContext
  void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override;
  // Success leaves the slice locked until Unmap is called for the same subresource.
  HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                D3D11_MAPPED_SUBRESOURCE* mapped) override;
  void STDMETHODCALLTYPE Unmap(ID3D11Resource* resource, UINT subresource) override;
  void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                               UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                               const D3D11_BOX* box) override;
  void STDMETHODCALLTYPE CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
  // The data is read before the call returns, though the pixels may reach the texture later.
  // `depthPitch` is ignored, as a 2D texture has no depth.
  void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                           const void* data, UINT rowPitch, UINT depthPitch) override;
  void STDMETHODCALLTYPE End(ID3D11Asynchronous* query) override;
  HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) override;
  void STDMETHODCALLTYPE Flush() override;

  // ID3D11VideoContext, in video.cpp
  HRESULT STDMETHODCALLTYPE GetDecoderBuffer(ID3D11VideoDecoder* decoder, D3D11_VIDEO_DECODER_BUFFER_TYPE type,
                                             UINT* size, void** data) override;
  HRESULT STDMETHODCALLTYPE ReleaseDecoderBuffer(ID3D11VideoDecoder* decoder,
                                                 D3D11_VIDEO_DECODER_BUFFER_TYPE type) override;
  HRESULT STDMETHODCALLTYPE DecoderBeginFrame(ID3D11VideoDecoder* decoder, ID3D11VideoDecoderOutputView* view,
                                              UINT keySize, const void* key) override;
  HRESULT STDMETHODCALLTYPE SubmitDecoderBuffers(ID3D11VideoDecoder* decoder, UINT count,
                                                 const D3D11_VIDEO_DECODER_BUFFER_DESC* buffers) override;
  HRESULT STDMETHODCALLTYPE DecoderEndFrame(ID3D11VideoDecoder* decoder) override;
  HRESULT STDMETHODCALLTYPE DecoderExtension(ID3D11VideoDecoder* decoder,
                                             const D3D11_VIDEO_DECODER_EXTENSION* extension) override;

 private:
  // A thread's stay in the context.
  class Visit {
   public:
    // Meant as a local at the top of a method, so that every return path, early ones included,
    // ends the visit.
    Visit(Context11& context, std::string_view call);
    ~Visit() { --m_context.m_visitors; }
    // A copy would lower the count a second time without having raised it.
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    Context11& m_context;
  };

  // Runs `operation(call, decoder)` within a visit, if the decoder is a live one of this device.
  HRESULT WithDecoder(std::string_view call, ID3D11VideoDecoder* decoder, const auto& operation);

  // A plain reference, not a counted one: the device owns the context, and a counted reference
  // back would keep both alive for ever.
  Device11& m_device;
  // Atomic because the very case it must notice is two threads changing it at once. It is zero
  // when no call is under way.
  std::atomic<int> m_visitors = 0;
};

}  // namespace zev::emulator
