// The decode engine on Direct3D 9 and DXVA2, and its capability query. Threads: as for every engine. It decodes only
// into its own render targets, never into those of an output data callback.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <dxva2api.h>

#include <vector>

#include "base/com_ptr.h"
#include "base/library.h"
#include "decoder/decode_engine.h"
#include "decoder/decoder_profiles.h"
#include "decoder/engine_caps.h"

namespace zev {

class ZEVDecodeEngineImplDXVA2 final : public ZEVDecodeEngine {
 public:
  explicit ZEVDecodeEngineImplDXVA2(ZEVContextEx* pContext) : ZEVDecodeEngine(pContext, L"ZEVDecodeEngineImplDXVA2") {}

  ZEV_MEMORY_TYPE GetMemoryType() const override { return ZEV_MEMORY_DX9; }
  ZEV_RESULT DecodeFrame() override;
  ZEV_RESULT EndDecodeFrame() override;
  ZEV_RESULT ClearSurface(size_t index) override;
  void Flush() override;

 private:
  ZEV_RESULT CreateDecoderAndPool() override;
  ZEV_RESULT RecreateDecoder(bool growPool) override;
  void ReleaseDriverObjects() override;
  bool LoadCompressedBufferFromMemory(ByteSpan bytes, dxva::BufferType type) override;
  ZEV_RESULT CreateTargetSurface(size_t index, ZEVSurface** ppSurface) override;
  ZEV_RESULT BeginFrame(void* pNativeTarget) override;
  ZEV_RESULT CopyRegion(void* pNativeSource, const ZEVRect& region, ZEVSurface** ppCopy) override;
  void QueryStatus(std::span<uint8_t> report) override;
  DecoderStatus ReadStatus() override;

  ZEV_RESULT CreateServices();
  bool OffersDecoderSpecificConfig(const DXVA2_VideoDesc& description) const;
  ZEV_RESULT CreateRenderTargets();
  ZEV_RESULT CreateDecoder(const wchar_t* pOperation, const DXVA2_VideoDesc& description);

  Library m_hDXVA2Lib;  // first, so that it outlives the objects that it made
  ComPtr<IDirect3DDevice9> m_pDevice;
  ComPtr<IDirectXVideoAccelerationService> m_pAccelerationService;
  ComPtr<IDirectXVideoDecoderService> m_pDecoderService;
  const DecoderProfile* m_pProfile = nullptr;
  std::vector<ComPtr<IDirect3DSurface9>> m_renderTargets;  // one for each record
  ComPtr<IDirectXVideoDecoder> m_pVideoDecoder;
};

class ZEVDecodeEngineCapsDXVA2 final : public ZEVDecodeEngineCaps {
 public:
  explicit ZEVDecodeEngineCapsDXVA2(IDirect3DDevice9* pDevice);

  ZEV_RESULT QuerySupport(ZEV_CODEC_ID codecId, ZEVSize size, ZEV_SURFACE_FORMAT format,
                          ZEV_ACCELERATION_TYPE& support) override;

 private:
  ComPtr<IDirectXVideoDecoderService> m_pDecoderService;
};

}  // namespace zev
