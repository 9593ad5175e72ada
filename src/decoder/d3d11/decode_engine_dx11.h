// The decode engine on the Direct3D 11 video interfaces, and its capability query. Threads: as for every engine. The
// context's Direct3D 11 lock is held around each use of the immediate context, which others share.
#pragma once

#include <windows.h>
#include <d3d11.h>

#include <vector>

#include "base/com_ptr.h"
#include "decoder/decode_engine.h"
#include "decoder/decoder_profiles.h"
#include "decoder/engine_caps.h"

namespace zev {

class ZEVDecodeEngineImplDX11 final : public ZEVDecodeEngine {
 public:
  explicit ZEVDecodeEngineImplDX11(ZEVContextEx* pContext) : ZEVDecodeEngine(pContext, L"ZEVDecodeEngineImplDX11") {}

  ZEV_MEMORY_TYPE GetMemoryType() const override { return ZEV_MEMORY_DX11; }
  ZEV_RESULT DecodeFrame() override;
  ZEV_RESULT EndDecodeFrame() override;

 private:
  ZEV_RESULT CreateDecoderAndPool() override;
  ZEV_RESULT RecreateDecoder(bool growPool) override;
  void ReleaseDriverObjects() override;
  bool LoadCompressedBufferFromMemory(ByteSpan bytes, dxva::BufferType type) override;
  ZEV_RESULT CreateTargetSurface(size_t index, ZEVSurface** ppSurface) override;
  ZEV_RESULT BeginFrame(void* pNativeTarget) override;
  ZEV_RESULT CopyRegion(void* pNativeSource, const ZEVRect& region, ZEVSurface** ppCopy) override;
  void QueryStatus(std::span<uint8_t> report) override;

  ZEV_RESULT CreateDecoder(bool reinit);
  ZEV_RESULT FindDecoder(ZEV_CODEC_ID codecId, DecoderProfile& profile);
  HRESULT CreateVideoDecoder(const DecoderProfile& profile);
  D3D11_VIDEO_DECODER_DESC DescribeDecoder(const GUID& profile) const;
  ZEV_RESULT CreatePool();
  HRESULT CreateTexture(ComPtr<ID3D11Texture2D>& pTexture);
  HRESULT MakeOutputView(void* pNativeTarget);

  ComPtr<ID3D11Device> m_pDevice;
  ComPtr<ID3D11DeviceContext> m_pImmediateContext;
  ComPtr<ID3D11VideoDevice> m_pVideoDevice;
  ComPtr<ID3D11VideoContext> m_pVideoContext;
  ComPtr<ID3D11VideoDecoder> m_pVideoDecoder;
  GUID m_profile = {};
  std::vector<ComPtr<ID3D11Texture2D>> m_textures;  // one for each record; null while the caller allocates
  // Of the textures above, for the decoder's profile, made when one is first decoded into.
  std::vector<ComPtr<ID3D11VideoDecoderOutputView>> m_views;
  ComPtr<ID3D11VideoDecoderOutputView> m_pOutputView;  // from the beginning of a frame to its end
};

class ZEVDecodeEngineCapsDX11 final : public ZEVDecodeEngineCaps {
 public:
  explicit ZEVDecodeEngineCapsDX11(ID3D11Device* pDevice) : m_pDevice(pDevice) {}

  ZEV_RESULT QuerySupport(ZEV_CODEC_ID codecId, ZEVSize size, ZEV_SURFACE_FORMAT format,
                          ZEV_ACCELERATION_TYPE& support) override;

 private:
  ComPtr<ID3D11Device> m_pDevice;
};

}  // namespace zev
