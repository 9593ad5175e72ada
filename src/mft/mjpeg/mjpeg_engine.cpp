/*
 * Runs Motion JPEG through a hardware decoder component, both for real decoding and for a
 * yes-or-no probe. The probe path opens a context on the given device, checks the adapter, then
 * asks a throwaway component for its capabilities. The decoding path creates its component through
 * the same CreateComponent, initializes it with the output format and input size, and copies the
 * input's attributes onto each finished sample.
 */
#include "mft/mjpeg/mjpeg_engine.h"

#include "mft/adapters.h"
#include "mft/com_check.h"
#include "mft/prop_variant.h"
#include "zev/caps.h"
#include "zev/exports.h"

namespace zev {

bool MJpegEngine::QueryDecoderSupport(ID3D11Device* pDevice) {
  // The order matters: InitContext must succeed before m_pContext is asked for its device, and &&
  // stops at the first failure.
  return InitContext(pDevice) == ZEV_OK && IsOnSupportedAdapter(m_pContext->GetDX11(ZEV_DX11_0)) && IsAccelerated();
}

bool MJpegEngine::QueryDecoderSupport(IDirect3DDevice9* pDevice) {
  return InitContext(pDevice) == ZEV_OK && IsOnSupportedAdapter(m_pContext->GetDX9(ZEV_DX9)) && IsAccelerated();
}

bool MJpegEngine::IsAccelerated() {
  // This component is asked only for its capabilities and is released on return, so it needs no
  // Init.
  const ZEVComponentCapsPrivatePtr pProbe(CreateComponent(m_pContext));
  if (pProbe == nullptr) return false;
  pProbe->InitCaps();
  const ZEVDecoderCapsPtr pCaps(pProbe);
  return pCaps != nullptr && pCaps->GetAccelerationType() == ZEV_ACCEL_HARDWARE;
}

ZEVComponentPtr MJpegEngine::CreateComponent(ZEVContext* pContext) {
  ZEVComponentPtr pComponent;
  ZEVCreateComponentInt(pContext, ZEV_CODEC_MJPEG, pComponent.Receive());
  return pComponent;
}

ZEV_RESULT MJpegEngine::OnInitComponent(const MFTVideoFormat& input, const MFTVideoFormat& output) {
  const ZEV_RESULT result = m_Component->Init(output.format, input.area.width, input.area.height);
  MFT_REFUSE_IF(result != ZEV_OK, result, L"MJPEG Failed to initialize ZEV Component: ZEV_RESULT=%s",
                ZEVGetResultText(result));
  return ZEV_OK;
}

// Item by item: CopyAllItems would first empty the sample, and with that forget that a frame has two fields.
void MJpegEngine::OnOutputSample(ZEVData*, IMFSample* pSample, IMFAttributes* pInputAttributes) {
  UINT32 count = 0;
  if (pInputAttributes != nullptr) pInputAttributes->GetCount(&count);
  // Without input attributes the count stays 0 and the sample is left as it is. An item that
  // cannot be read is skipped, and the rest are still copied.
  for (UINT32 i = 0; i < count; ++i) {
    GUID key;
    ScopedPropVariant value;
    if (SUCCEEDED(pInputAttributes->GetItemByIndex(i, &key, &value))) pSample->SetItem(key, value);
  }
}

}  // namespace zev
