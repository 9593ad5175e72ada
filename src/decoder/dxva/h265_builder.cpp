#include "decoder/dxva/h265_builder.h"

#include <algorithm>

#include "base/check.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

// The parameters do not say how far the stream reorders.
constexpr int32_t kReorderCount = 5;

// Order counts also begin anew at a BLA picture and at a CRA picture after an end of sequence. The parameters have no
// flag for those, but they are random access points that keep no earlier picture.
bool StartsSequence(const ZEVH265PictureParameters& parameters) {
  const auto isAbsent = [](uint8_t entry) {
    return (entry & ~ZEVH265PictureParameters::kLongTerm) == ZEVH265PictureParameters::kMissingPicture;
  };
  return parameters.IdrPicFlag || (parameters.IrapPicFlag && std::ranges::all_of(parameters.RefPicList, isAbsent));
}

}  // namespace

ZEV_RESULT H265Builder::Classify(ByteSpan input, PictureHistory& /*history*/, Picture& picture) {
  const auto* pRecord = RecordOf<ZEVParsedDataH265>(input);
  ZEV_CHECK(pRecord != nullptr && pRecord->bitstreamSize <= sizeof(pRecord->bitstream), ZEV_INVALID_ARG);
  ClassifyH265(pRecord->pictureParameters, picture);
  return ZEV_OK;
}

ZEV_RESULT H265Builder::Build(ByteSpan input, const Target& /*target*/, BufferLoader& loader) {
  const ZEVParsedDataH265& record = *RecordOf<ZEVParsedDataH265>(input);
  return LoadH265Buffers(record.pictureParameters, record.matrices, {record.bitstream, record.bitstreamSize}, loader);
}

void ClassifyH265(const ZEVH265PictureParameters& parameters, Picture& picture) {
  picture.type = parameters.IdrPicFlag ? PictureType::Intra : PictureType::Bidirectional;
  picture.key = parameters.CurrPicOrderCntVal;
  picture.sequenceStart = StartsSequence(parameters);
  picture.reorderCount = kReorderCount;
}

// There is no slice control: the driver finds the slices by their start codes.
ZEV_RESULT LoadH265Buffers(const ZEVH265PictureParameters& parameters, const ZEVH265Matrices& matrices,
                           ByteSpan bitstream, BufferLoader& loader) {
  return LoadBuffers(loader, {{BufferType::PictureParameters, BytesOf(parameters)},
                              {BufferType::QuantizationMatrix, BytesOf(matrices)},
                              {BufferType::Bitstream, bitstream}});
}

}  // namespace zev::dxva
