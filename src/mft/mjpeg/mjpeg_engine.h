// The engine that drives the hardware decoder for Motion JPEG, one frame at a time. Threads: as for every engine.
#pragma once

#include "mft/engine.h"

namespace zev {

class MJpegEngine final : public ZEVEngine {
 public:
  using ZEVEngine::ZEVEngine;

  // For the probe, on an engine that does nothing else: whether the hardware behind that device, or behind the default
  // adapter for null, decodes MJPEG.
  bool QueryDecoderSupport(ID3D11Device* pDevice);
  bool QueryDecoderSupport(IDirect3DDevice9* pDevice);

 private:
  static constexpr wchar_t kTraceScope[] = L"MJPEG Engine";

  int32_t GetMaxOutputSamples() noexcept override { return 1; }
  ZEVComponentPtr CreateComponent(ZEVContext* pContext) override;
  ZEV_RESULT OnInitComponent(const MFTVideoFormat& input, const MFTVideoFormat& output) override;
  void OnOutputSample(ZEVData* pData, IMFSample* pSample, IMFAttributes* pInputAttributes) override;

  bool IsAccelerated();
};

}  // namespace zev
