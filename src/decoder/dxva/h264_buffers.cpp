/*
 * Loads the four buffers of an H.264 picture, in one of two forms. For MVC on the published stereo
 * profile the view description is merged into enlarged picture parameters; otherwise it follows as
 * a buffer of its own. Input structures pass through StructureFrom, so short ones are filled up
 * with zeros before the driver gets them.
 */
#include "decoder/dxva/h264_buffers.h"

#include <algorithm>

#include "base/check.h"
#include "decoder/dxva/buffer_pack.h"
#include "decoder/dxva/h264_structures.h"
#include "zev/parsed_data_h264.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX11";

ZEV_RESULT LoadWith(ByteSpan pictureParameters, const H264Buffers& buffers, BufferLoader& loader, LoadTrace trace) {
  // A local copy is enough, because Load copies matrices before it returns. An input without
  // matrices loads a structure of zeros.
  const auto matrices = StructureFrom<QmatrixH264>(buffers.matrices);
  return LoadBuffers(loader,
                     {{BufferType::PictureParameters, pictureParameters},
                      {BufferType::QuantizationMatrix, BytesOf(matrices)},
                      {BufferType::SliceControl, buffers.sliceControl},
                      {BufferType::Bitstream, buffers.bitstream}},
                     trace);
}

// Only the current view's row is filled, and a view's id is taken for its index.
void DescribeView(const ZEVH264ViewInfo& view, PicParamsH264Mvc& parameters) {
  // For view 1 of 2, num_views_minus1 becomes 1, row 1 gets the id and the counts, and the first
  // two reference ids of each list are copied.
  const size_t row = view.view_id;
  parameters.num_views_minus1 = view.viewCount - 1;
  parameters.view_id[row] = view.view_id;
  for (size_t list = 0; list < std::size(view.references); ++list) {
    const ZEVH264ViewInfo::References& references = view.references[list];
    parameters.references[list].count[row] = references.count;
    for (size_t i = 0; i < std::min<size_t>(view.viewCount, std::size(references.view_id)); ++i) {
      parameters.references[list].view_id[row][i] = references.view_id[i];
    }
  }
}

// The published stereo profile wants the views described within the picture parameters.
ZEV_RESULT LoadForStereoProfile(const H264Buffers& buffers, BufferLoader& loader) {
  const auto view = StructureFrom<ZEVH264ViewInfo>(buffers.extension);
  // The id becomes the row that DescribeView writes to, so it has to be checked before that call.
  if (view.view_id > view.viewCount || view.view_id >= PicParamsH264Mvc::kMaxViews) {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"Wrong View ID (%d) in MVC stream", int32_t{view.view_id});
    return ZEV_FAIL;
  }
  auto parameters = StructureFrom<PicParamsH264Mvc>(buffers.pictureParameters);
  DescribeView(view, parameters);
  return LoadWith(BytesOf(parameters), buffers, loader, LoadTrace::Direct3D11);
}

}  // namespace

ZEV_RESULT LoadH264Buffers(const H264Buffers& buffers, const StreamSettings& settings, const Picture& picture,
                           BufferLoader& loader) {
  if (settings.codecId == ZEV_CODEC_H264VLDMVC && settings.publishedProfile) {
    return LoadForStereoProfile(buffers, loader);
  }

  auto parameters = StructureFrom<PicParamsH264>(buffers.pictureParameters);
  // Overwrites the number in the input with the picture's own key, which only this path does.
  parameters.common.StatusReportFeedbackNumber = static_cast<uint32_t>(picture.key);
  const ZEV_RESULT result = LoadWith(BytesOf(parameters), buffers, loader, LoadTrace::Common);
  // A driver that fell back to the plain H.264 profile has no such buffer, and decodes the base view without it.
  if (result == ZEV_OK && !buffers.extension.empty()) loader.Load(BufferType::MacroblockControl, buffers.extension);
  return result;
}

}  // namespace zev::dxva
