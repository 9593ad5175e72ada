// The Direct3D 11 device, with its DXGI and video interfaces. For any thread.
#pragma once

#include <atomic>

#include "emulator/core/gpu.h"
#include "emulator/core/object.h"

namespace zev::emulator {

// The name is enough here: the header uses Context11 only as the argument of Part, and the
// constructor and destructor are declared without bodies.
class Context11;

// One object implements all four interfaces, so they share the same state. The Gpu base is what
// textures, queries, decoders and views are tied to, and Hardware() gives them the adapter when a
// decision depends on it.
class Device11 final : public Object<ID3D11Device, IDXGIDevice, ID3D10Multithread, ID3D11VideoDevice>, public Gpu {
 public:
  explicit Device11(Adapter adapter);
  ~Device11() override;

  [[nodiscard]] bool IsMultithreadProtected() const { return m_multithreadProtected; }

  // ID3D11Device
  HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* description,
                                            const D3D11_SUBRESOURCE_DATA* initialData,
                                            ID3D11Texture2D** texture) override;
  HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE handle, REFIID iid, void** resource) override;
  HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) override;
  HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
  HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;
  void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override;

  // IDXGIDevice
  HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) override;

  // ID3D10Multithread
  BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override;
  // Turns the flag into the BOOL that COM clients expect; IsMultithreadProtected gives the same
  // flag to C++ callers.
  BOOL STDMETHODCALLTYPE GetMultithreadProtected() override { return m_multithreadProtected ? TRUE : FALSE; }

  // ID3D11VideoDevice, in video.cpp
  HRESULT STDMETHODCALLTYPE GetVideoDecoderConfigCount(const D3D11_VIDEO_DECODER_DESC* description,
                                                       UINT* count) override;
  // The index must be below the count that GetVideoDecoderConfigCount gives for the same
  // description.
  HRESULT STDMETHODCALLTYPE GetVideoDecoderConfig(const D3D11_VIDEO_DECODER_DESC* description, UINT index,
                                                  D3D11_VIDEO_DECODER_CONFIG* config) override;
  HRESULT STDMETHODCALLTYPE CreateVideoDecoder(const D3D11_VIDEO_DECODER_DESC* description,
                                               const D3D11_VIDEO_DECODER_CONFIG* config,
                                               ID3D11VideoDecoder** decoder) override;
  // Accepts only a texture of this device made with D3D11_BIND_DECODER, and a slice that the
  // texture has.
  HRESULT STDMETHODCALLTYPE CreateVideoDecoderOutputView(ID3D11Resource* resource,
                                                         const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC* description,
                                                         ID3D11VideoDecoderOutputView** view) override;

 private:
  // Atomic because one thread may switch the protection while another reads it without a lock.
  std::atomic<bool> m_multithreadProtected = false;
  Part<Context11> m_pContext;
};

}  // namespace zev::emulator
