// The hardware decoder transform: Motion JPEG in, YUY2 or NV12 out. Threads: as for every transform.
#pragma once

#include "mft/async_mft.h"

namespace zev {

class MJpegMft final : public ZEVDecoderAsyncMFT {
 public:
  explicit MJpegMft(const ZEVMFTDescriptor* pDescriptor);

  // Whether this machine's graphics hardware decodes MJPEG, tried on a device that is gone again afterwards.
  bool ProbeHardware();

 private:
  static constexpr wchar_t kTraceScope[] = L"MJpegMft";

  HRESULT OnGetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return S_OK; }
  HRESULT OnGetOutputStreamInfo(DWORD streamId, MFT_OUTPUT_STREAM_INFO* pInfo) override;
  HRESULT OnGetInputAvailableType(DWORD streamId, DWORD* pIndex, IMFMediaType* pType) override;
  HRESULT OnGetOutputAvailableType(DWORD streamId, DWORD* pIndex, IMFMediaType* pType) override;
  HRESULT OnCheckInputType(IMFMediaType* pType) override;
  HRESULT OnCheckOutputType(IMFMediaType* pType) override;
  HRESULT OnSetInputType(IMFMediaType* pType) noexcept override;
  HRESULT OnSetOutputType(IMFMediaType* pType) noexcept override;
  HRESULT OnEngineCreate(IZEVEngine** ppEngine) noexcept override;
  HRESULT OnDeviceChange() noexcept override;
  ZEVSize GetOutputFrameSize() const noexcept override;
  uint32_t GetPollingInterval() noexcept override;
};

}  // namespace zev
