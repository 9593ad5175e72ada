#include "decoder/dxva/mjpeg_builder.h"

#include "base/check.h"
#include "zev/parsed_data_mjpeg.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

// The driver's block has the layout of DXVA_PictureParameters, but takes pixels where that has macroblocks, and wants
// bSecondField set for the first field.
PictureParameters MakeParameters(const ZEVParsedDataMJPEG& record) {
  PictureParameters parameters = {};
  parameters.wPicWidthInMBminus1 = static_cast<uint16_t>(record.width - 1);
  parameters.wPicHeightInMBminus1 = static_cast<uint16_t>(record.height - 1);
  // A frame of one image, whatever frame type a caller wrote into its own record.
  switch (record.twoFields != 0 ? record.frameType : ZEV_FRAME_PROGRESSIVE) {
    case ZEV_FRAME_PROGRESSIVE: parameters.bPicStructure = kFramePicture; break;
    case ZEV_FRAME_FIELD_TOP: parameters.bPicStructure = kTopFieldPicture; break;
    case ZEV_FRAME_FIELD_BOTTOM:
      parameters.bPicStructure = kBottomFieldPicture;
      parameters.bSecondField = 1;
      break;
    default: break;
  }
  return parameters;
}

}  // namespace

ZEV_RESULT ClassifyMjpeg(const PictureParameters& parameters, const StreamSettings& settings,
                         const PictureHistory& history, Picture& picture) {
  picture.type = PictureType::Intra;
  picture.key = history.Previous().key + 1;
  if (parameters.bPicStructure == kBottomFieldPicture) picture.structure = PictureStructure::BottomField;
  if (parameters.bPicStructure == kTopFieldPicture) picture.structure = PictureStructure::TopField;
  picture.secondField = picture.structure == PictureStructure::TopField;

  const int32_t width = parameters.wPicWidthInMBminus1 + 1;
  const int32_t height = (parameters.wPicHeightInMBminus1 + 1) * (picture.IsField() ? 2 : 1);
  const ZEVSize& allocated = settings.allocatedSize;
  ZEV_CHECK(width <= allocated.width && height <= allocated.height, ZEV_INVALID_RESOLUTION,
            L"A frame of %dx%d does not fit surfaces of %dx%d", width, height, allocated.width, allocated.height);
  // The driver writes only the frame's own rows and columns: beside it the surface would show an older frame.
  const ZEVSize& shown = settings.size;
  ZEV_CHECK(width >= shown.width && height >= shown.height, ZEV_INVALID_RESOLUTION,
            L"A frame of %dx%d does not fill pictures of %dx%d", width, height, shown.width, shown.height);
  return ZEV_OK;
}

ZEV_RESULT MjpegBuilder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  const auto* record = RecordOf<ZEVParsedDataMJPEG>(input);
  ZEV_CHECK(record != nullptr && record->data != nullptr, ZEV_INVALID_ARG);
  ZEV_CHECK(record->width <= UINT16_MAX && record->height <= UINT16_MAX, ZEV_INVALID_RESOLUTION);
  // One of two fields is either; anything else would reach the driver as a picture of no structure.
  const bool isField = record->frameType == ZEV_FRAME_FIELD_BOTTOM || record->frameType == ZEV_FRAME_FIELD_TOP;
  ZEV_CHECK(record->twoFields == 0 || isField, ZEV_INVALID_ARG, L"A field of frame type 0x%08X", record->frameType);
  return ClassifyMjpeg(MakeParameters(*record), m_settings, history, picture);
}

ZEV_RESULT MjpegBuilder::Build(ByteSpan input, const Target& /*target*/, BufferLoader& loader) {
  const ZEVParsedDataMJPEG& record = *RecordOf<ZEVParsedDataMJPEG>(input);
  if (loader.Load(BufferType::PictureParameters, BytesOf(MakeParameters(record))) &&
      loader.Load(BufferType::Bitstream, {record.data + record.fieldOffset, record.fieldSize})) {
    return ZEV_OK;
  }
  ZEVTrace(L"" __FILE__, __LINE__, ZEV_TRACE_ERROR, m_settings.engineScope, 0,
           L"ERROR: LoadCompressedBufferFromMemory() failed");
  return ZEV_FAIL;
}

}  // namespace zev::dxva
