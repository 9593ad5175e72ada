// The hardware video decoder component. Its caller serialises all calls; it starts no thread, and a picture has gone
// to the driver when SubmitInput returns.
//
// decoder_setup.cpp has its life cycle; decoder_properties.cpp, decoder_input.cpp, decoder_output.cpp and
// decoder_caps.cpp have the rest.
#pragma once

#include <memory>

#include "base/property_storage_ex_impl.h"
#include "data/dump_impl.h"
#include "decoder/decode_engine.h"
#include "decoder/output_clock.h"
#include "zev/caps.h"
#include "zev/component.h"

namespace zev {

class ZEVDecoderKOBImpl final : public ZEVPropertyStorageExImpl_T<ZEVInterfaceImpl<ZEVComponent>>,
                                public ZEVComponentCapsPrivate,
                                public ZEVDecoderCaps,
                                public ZEVDumpImpl {
 public:
  ZEVDecoderKOBImpl(ZEVContext* pContext, ZEV_CODEC_ID codecId);

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  using ZEVPropertyStorage::GetProperty;
  using ZEVPropertyStorage::SetProperty;
  ZEV_RESULT ZEV_CALL SetProperty(const wchar_t* name, ZEVVariant value) override;
  ZEV_RESULT ZEV_CALL GetProperty(const wchar_t* name, ZEVVariant* pValue) override;
  void ZEV_CALL OnPropertyChanged(const wchar_t* name) override;

  ZEV_RESULT ZEV_CALL Init(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL Reinit(int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL Terminate() override;
  ZEV_RESULT ZEV_CALL Drain() override;
  ZEV_RESULT ZEV_CALL Flush() override;
  ZEV_RESULT ZEV_CALL SubmitInput(ZEVData* pData) override;
  ZEV_RESULT ZEV_CALL QueryOutput(ZEVData** ppData) override;
  ZEVContext* ZEV_CALL GetContext() override { return m_pContext; }
  ZEV_RESULT ZEV_CALL SetOutputDataCallback(ZEVOutputDataCallback* pCallback) override;

  ZEV_RESULT ZEV_CALL InitCaps() override;
  ZEV_ACCELERATION_TYPE ZEV_CALL GetAccelerationType() override { return m_accelerationType; }
  ZEV_RESULT ZEV_CALL GetInputCaps(ZEVIOCaps** ppCaps) override;
  ZEV_RESULT ZEV_CALL GetOutputCaps(ZEVIOCaps** ppCaps) override;
  ZEV_RESULT ZEV_CALL Reserved() override { return ZEV_NOT_SUPPORTED; }

 private:
  static constexpr wchar_t kTraceScope[] = L"ZEVDecoderKOBImpl";
  static constexpr char kEventName[] = "DecoderKOB";  // in the performance event log

  // Properties
  void DeclareProperties();
  void PassExtraData();
  void UpdateDPBSize();
  void SetEngineDPBSize(int32_t size);
  template <typename T>
  T Setting(const wchar_t* name) {
    T value = {};
    GetPropertyInternal(name, &value);
    return value;
  }

  // Set-up
  bool IsSizeKnown() const { return m_size.width != 0 && m_size.height != 0; }
  void SetSize(ZEVSize size);
  std::unique_ptr<ZEVDecodeEngine> CreateEngine();
  ZEV_RESULT InitConverter();
  ZEV_RESULT InitParser();
  ZEV_RESULT InitContext();
  ZEV_RESULT InitContext(ZEVSize size);
  ZEV_RESULT ReinitContext();
  void ApplyStreamSettings();
  void TellParserTheSize();
  ZEVSize ParserSize();

  // Input
  bool AcceptsInput() const { return m_initialized && (!IsSizeKnown() || m_pDecodeEngine->IsInitialized()); }
  ZEV_RESULT Parse(ZEVData* pInput, bool& repeat, ZEVDataPtr& pRecord);
  ZEV_RESULT FollowSize(ZEVSize size);
  ZEV_RESULT DecodeFrame(ZEVData* pRecord);
  ZEV_RESULT SubmitPicture(ZEVData* pRecord, ByteSpan record) noexcept;
  ZEV_RESULT CallDriver();

  // Output
  ZEV_RESULT SendNextReadyFrameForRendering(ZEVDataPtr& pOutputData, bool draining);
  void AttachDiagnostics(ZEVSurface* pSurface, const DecodedPicture& decoded);

  template <typename Caps>
  ZEV_RESULT HandOutCaps(ZEVIOCaps** ppCaps) noexcept;

  // Everything below lives on the context, so that comes first.
  const ZEVContextExPtr m_pContext;
  std::unique_ptr<ZEVDecodeEngine> m_pDecodeEngine;
  ZEVOutputDataCallbackPtr m_pOutputDataCallback;
  ZEVComponentPtr m_pParser;  // null while the input is buffer packs or parsed records
  ZEVComponentPtr m_pConverter;

  ZEV_CODEC_ID m_codecId;
  ZEVSize m_size = {};  // 0 while it is still open
  ZEV_SURFACE_FORMAT m_format = ZEV_SURFACE_UNKNOWN;
  bool m_initialized = false;  // from a successful Init to Terminate
  bool m_endOfStream = false;
  bool m_decodeCallFailed = false;  // and no output has reported it yet
  OutputClock m_clock;

  ZEV_ACCELERATION_TYPE m_accelerationType = ZEV_ACCEL_NOT_SUPPORTED;
  ZEVSize m_maxSize = {-1, -1};
};

}  // namespace zev
