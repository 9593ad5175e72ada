// The component that turns compressed input into one parsed record for each picture or field. Its caller serialises
// all calls.
#pragma once

#include <deque>

#include "base/property_storage_ex_impl.h"
#include "parsers/parser_engine.h"
#include "zev/component.h"

namespace zev {

class ZEVVideoStreamParserImpl final : public ZEVPropertyStorageExImpl_T<ZEVInterfaceImpl<ZEVComponent>> {
 public:
  // The context is not counted.
  explicit ZEVVideoStreamParserImpl(ZEVContext* pContext);

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  using ZEVPropertyStorage::GetProperty;
  ZEV_RESULT ZEV_CALL GetProperty(const wchar_t* name, ZEVVariant* pValue) override;
  void ZEV_CALL OnPropertyChanged(const wchar_t* name) override;

  ZEV_RESULT ZEV_CALL Init(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL Reinit(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Terminate() override;
  ZEV_RESULT ZEV_CALL Drain() override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Flush() override;
  ZEV_RESULT ZEV_CALL SubmitInput(ZEVData* pData) override;
  ZEV_RESULT ZEV_CALL QueryOutput(ZEVData** ppData) override;
  ZEVContext* ZEV_CALL GetContext() override { return m_pContext; }
  ZEV_RESULT ZEV_CALL SetOutputDataCallback(ZEVOutputDataCallback* /*pCallback*/) override {
    return ZEV_NOT_IMPLEMENTED;
  }

 private:
  void PassExtraData();
  void ForgetLastInput();
  void Stamp(ZEVData* pRecord, ZEVData* pInput, bool hasSuccessor);

  ZEVContext* m_pContext;
  ZEVVideoParserEnginePtr m_pVideoParser;
  ZEV_CODEC_ID m_codecId = ZEV_CODEC_UNKNOWN;
  bool m_bRepeat = false;
  ZEVDataPtr m_pRepeatedInput;  // held while m_bRepeat, for its properties
  int64_t m_lastPts = 0;        // of the last record, or foreseen for its successor
  int64_t m_lastDuration = 0;
  int64_t m_lastInputPts = ZEVData::kNoTime;  // of the last input that gave a record since the start or a flush
  std::deque<ZEVDataPtr> m_records;
};

}  // namespace zev
