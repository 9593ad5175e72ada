// The interface between the stream parser component and a codec's parser. The component's caller serialises all calls.
#pragma once

#include "base/interface_impl.h"
#include "parsers/bitstream/byte_span.h"
#include "zev/buffer.h"
#include "zev/codec_id.h"
#include "zev/context.h"

namespace zev {

// An engine derives from ZEVInterfaceImpl<ZEVVideoParserEngine> and makes its records with a HostRecordOutput.
class ZEVVideoParserEngine : public virtual ZEVInterface {
 public:
  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<>(this, iid, ppInterface);
  }

  virtual ZEV_RESULT ZEV_CALL Init(int32_t width, int32_t height) = 0;

  // Hands out at most one record, as a host buffer with one reference. ZEV_REPEAT: it has a successor from the same
  // input, which a call with null input fetches.
  virtual ZEV_RESULT ZEV_CALL ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) = 0;

  // Takes the codec's configuration data; null when the caller's object was no buffer.
  virtual ZEV_RESULT ZEV_CALL ProcessExtraData(ZEVBuffer* pData) = 0;

  virtual int32_t ZEV_CALL GetWidth() = 0;
  virtual int32_t ZEV_CALL GetHeight() = 0;

  // How many pictures the stream keeps for reference; 0 when it does not say.
  virtual int32_t ZEV_CALL GetDPBSize() = 0;

  virtual ZEVRect ZEV_CALL GetCropRect() { return {0, 0, GetWidth(), GetHeight()}; }

  // The next input does not continue the stream, as after a seek. A codec whose pictures may refer to pictures before
  // a random access point must then not let them reach the decoder.
  virtual void ZEV_CALL Flush() {}
};

using ZEVVideoParserEnginePtr = ZEVInterfacePtr_T<ZEVVideoParserEngine>;

// Null for a codec without a parser. Throws when memory runs out.
ZEVVideoParserEnginePtr CreateParser(ZEV_CODEC_ID codecId, ZEVContext* pContext);

// The checks with which a ParseBuffer begins, traced under the engine's scope. A null input passes.
ZEV_RESULT CheckParseArguments(const wchar_t* scope, ZEVData* pInputData, ZEVData** ppOutputData, ZEVContext* pContext);

// Empty for null, and for a buffer on a device, whose native handle is no address.
inline ByteSpan HostBytesOf(ZEVBuffer* pBuffer) {
  if (pBuffer == nullptr || pBuffer->GetMemoryType() != ZEV_MEMORY_HOST) return {};
  return {static_cast<const uint8_t*>(pBuffer->GetNative()), pBuffer->GetSize()};
}

}  // namespace zev
