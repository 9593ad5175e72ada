/*
 * Loads buffers in the order given and stops at the first that the loader refuses. Nothing here
 * takes back those loaded before it, so the caller has to give up the picture.
 */
#include "decoder/dxva/buffer_loader.h"

#include "base/check.h"

namespace zev::dxva {
namespace {

const wchar_t* NameOf(BufferType type) {
  switch (type) {
    case BufferType::PictureParameters: return L"picture parameters";
    case BufferType::QuantizationMatrix: return L"inverse quantization";
    case BufferType::SliceControl: return L"slice control";
    default: return L"bitstream";
  }
}

}  // namespace

ZEV_RESULT LoadBuffers(BufferLoader& loader, std::initializer_list<Buffer> buffers, LoadTrace trace) {
  for (const Buffer& buffer : buffers) {
    if (loader.Load(buffer.type, buffer.bytes)) continue;
    const bool common = trace == LoadTrace::Common;
    const wchar_t* const kTraceScope = common ? L"ZEVDecodeEngineImplDX" : L"ZEVDecodeEngineImplDX11";
    // The name comes from tracedAs, so a buffer loaded under another type can be reported as what
    // it holds.
    ZEV_TRACE(ZEV_TRACE_ERROR, L"%sCould not load %s buffer", common ? L"ERROR: " : L"", NameOf(buffer.tracedAs));
    return ZEV_FAIL;
  }
  return ZEV_OK;
}

}  // namespace zev::dxva
