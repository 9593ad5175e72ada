#include "parsers/mjpeg/mjpeg_parser.h"

#include <cstring>

namespace zev {

ZEV_RESULT ZEVMJPEGParser::Init(int32_t width, int32_t height) {
  m_size = {width, height};
  return ZEV_OK;
}

ZEV_RESULT ZEVMJPEGParser::ParseBuffer(ZEVData* pInputData, ZEVData** ppOutputData) {
  const ZEVBufferPtr pInput(pInputData);
  const ZEVBufferPtr pHeldInput = std::move(m_pHeldInput);  // a new frame drops a second field that nobody fetched
  if (pInput == nullptr) return pHeldInput != nullptr ? HandOut(m_secondField, pHeldInput, ppOutputData) : ZEV_OK;

  const std::span<const ZEVParsedDataMJPEG> fields = m_frame.Parse(HostBytesOf(pInput));
  if (fields.empty()) return ZEV_FAIL;
  // Behind a whole frame, a broken-off image is only rubbish. Behind half of one it was the second field, and the first
  // alone would be shown squeezed, above the rows of an older frame. While the size is open nothing tells the two
  // apart, and a half would become the stream's size.
  const bool sizeOpen = m_size.width == 0 || m_size.height == 0;
  if (m_frame.EndsInsideField() && (sizeOpen || 2 * static_cast<int32_t>(fields[0].height) <= m_size.height)) {
    return ZEV_FAIL;
  }

  const ZEV_RESULT result = HandOut(fields[0], pInput, ppOutputData);
  if (result != ZEV_OK) return result;
  if (sizeOpen) {
    m_size = {static_cast<int32_t>(fields[0].width), static_cast<int32_t>(fields[0].height * fields.size())};
  }
  if (fields.size() == 1) return ZEV_OK;
  m_secondField = fields[1];
  m_pHeldInput = pInput;
  return ZEV_REPEAT;
}

ZEV_RESULT ZEVMJPEGParser::HandOut(const ZEVParsedDataMJPEG& field, ZEVBuffer* pInput, ZEVData** ppOutputData) {
  ZEVBufferPtr pRecord;
  ZEV_RESULT result = m_pContext->AllocBuffer(ZEV_MEMORY_HOST, sizeof(field), pRecord.Receive());
  if (result == ZEV_OK) result = pRecord->SetProperty(ZEV_MJPEG_BUFFER_REFERENCE, pInput);
  if (result != ZEV_OK) return result;
  std::memcpy(pRecord->GetNative(), &field, sizeof(field));
  *ppOutputData = pRecord.Detach();
  return ZEV_OK;
}

}  // namespace zev
