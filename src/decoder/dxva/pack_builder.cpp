/*
 * Serves callers that bring the driver's buffers ready-made, packed into one input. ReadPack
 * splits the input by codec, and both Classify and Build call it, so they must get the same input.
 * Classify checks the sizes and passes the picture to the classifier of its codec, which works
 * from the driver's own structures. Build then brings the fixed structures to their proper size
 * and loads the buffers that the codec uses, while the two IDCT codecs pass their picture
 * parameters on from the pack itself.
 */
#include "decoder/dxva/pack_builder.h"

#include <algorithm>
#include <optional>

#include "base/check.h"
#include "decoder/dxva/buffer_pack.h"
#include "decoder/dxva/buffer_set.h"
#include "decoder/dxva/h264_buffers.h"
#include "decoder/dxva/h264_structures.h"
#include "decoder/dxva/h265_builder.h"
#include "decoder/dxva/mjpeg_builder.h"
#include "decoder/dxva/mpeg2_builder.h"
#include "decoder/dxva/mpeg4_builder.h"
#include "decoder/dxva/structures.h"
#include "decoder/dxva/vc1_builder.h"
#include "zev/dxva_buffers.h"
#include "zev/parsed_data_h264.h"

namespace zev::dxva {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVDecodeEngineImplDX";

// A pack's buffers by their roles. Those that the codec lacks are empty.
struct Pack {
  // Spans own nothing, so a Pack is valid only as long as the input that it was read from.
  ByteSpan pictureParameters;
  ByteSpan matrices;
  ByteSpan sliceControl;
  ByteSpan bitstream;
  ByteSpan extension;
  ByteSpan macroblockControl;
  ByteSpan residuals;
  ByteSpan deblockingControl;
};

std::optional<Pack> ReadPack(ZEV_CODEC_ID codecId, ByteSpan input) {
  // The two lists go in step: the buffer of the nth size field gets the nth role. Both must have
  // the same length, since the loop runs over the roles and indexes the buffers.
  const auto read = [input](std::initializer_list<size_t> sizeFields, std::initializer_list<ByteSpan Pack::*> roles) {
    std::optional<Pack> pack;
    if (const std::optional<PackBuffers> buffers = SplitBufferPack(input, sizeFields)) {
      // Starts with all roles empty, so those that the codec does not list stay so. If the split
      // fails, the result has no value at all.
      Pack& result = pack.emplace(Pack{});
      for (size_t i = 0; const auto role : roles) result.*role = (*buffers)[i++];
    }
    return pack;
  };
  constexpr auto kParameters = &Pack::pictureParameters;
  switch (codecId) {
    case ZEV_CODEC_MPEG2:
    case ZEV_CODEC_H264:
      return read({0, 1, 2, 3}, {kParameters, &Pack::matrices, &Pack::sliceControl, &Pack::bitstream});
    case ZEV_CODEC_H264VLDMVC:
      return read({0, 1, 2, 3, 4},
                  {kParameters, &Pack::matrices, &Pack::sliceControl, &Pack::bitstream, &Pack::extension});
    case ZEV_CODEC_WMV3:
    case ZEV_CODEC_VC1: return read({0, 1, 2}, {kParameters, &Pack::sliceControl, &Pack::bitstream});
    // H.265 takes the size of its bitstream from field 3 and passes over field 2, so these indices
    // are not simply counted up.
    case ZEV_CODEC_H265: return read({0, 1, 3}, {kParameters, &Pack::matrices, &Pack::bitstream});
    case ZEV_CODEC_MPEG2_IDCT: return read({0, 1, 2}, {kParameters, &Pack::macroblockControl, &Pack::residuals});
    case ZEV_CODEC_WMV9_IDCT:
      return read({0, 1, 2, 3}, {kParameters, &Pack::macroblockControl, &Pack::residuals, &Pack::deblockingControl});
    // Also reached by codecs that are not supported; ComputePictureOrder answers ZEV_FAIL for
    // them.
    default: return read({0, 1}, {kParameters, &Pack::bitstream});
  }
}

bool FitsBufferSet(ZEV_CODEC_ID codecId, const Pack& pack) {
  // The limits are the fixed arrays of the buffer set. The MVC parameters have a structure of
  // their own and are measured against that instead.
  const size_t parametersRoom =
      codecId == ZEV_CODEC_H264VLDMVC ? sizeof(PicParamsH264Mvc) : sizeof(ZEVDXVABufferSet::pictureParameters);
  // Roles that the codec lacks are empty and always fit. The bitstream and the extension are not
  // measured here, nor are the IDCT buffers other than the picture parameters.
  return pack.pictureParameters.size() <= parametersRoom &&
         pack.matrices.size() <= sizeof(ZEVDXVABufferSet::secondBuffer) &&
         pack.sliceControl.size() <= (SliceControlComesSecond(codecId) ? sizeof(ZEVDXVABufferSet::secondBuffer)
                                                                       : sizeof(ZEVDXVABufferSet::thirdBuffer));
}

Vc1Part Vc1PartOf(const PictureParameters& parameters) {
  // Asked first, because a second field has a field structure as well and would otherwise pass for
  // a first one.
  if (parameters.bSecondField == 1) return Vc1Part::SecondField;
  return parameters.bPicStructure == kFramePicture ? Vc1Part::Frame : Vc1Part::FirstField;
}

void ClassifyH264(ByteSpan pictureParameters, const PictureHistory& history, Picture& picture) {
  const auto parameters = StructureFrom<PicParamsH264Common>(pictureParameters);
  // The parameters do not give the slice type, so the use as a reference decides: an inter picture
  // that others predict from counts as Predicted, any other as Bidirectional, even if it holds
  // only P slices.
  const PictureType interType = parameters.RefPicFlag != 0 ? PictureType::Predicted : PictureType::Bidirectional;
  picture.type = parameters.IntraPicFlag != 0 ? PictureType::Intra : interType;
  // AssociatedFlag tells the parity only in a field picture, so a frame does not count as bottom
  // whatever the flag says.
  const bool bottom = parameters.field_pic_flag != 0 && parameters.CurrPic.AssociatedFlag != 0;
  if (parameters.field_pic_flag != 0) {
    picture.structure = bottom ? PictureStructure::BottomField : PictureStructure::TopField;
  }
  // Needs the structure set above and the view that ComputePictureOrder has filled in, as a field
  // pairs only within its own view.
  picture.secondField = history.AwaitsField(picture.structure, picture.viewId);
  // With order counts of 8 and 9, a bottom field gets the key 9, and a top field or a frame gets
  // 8.
  picture.key = parameters.CurrFieldOrderCnt[bottom ? 1 : 0];
  picture.reorderCount = parameters.num_ref_frames;
  // The parameters have no IDR flag; a reference picture whose order count is 0 stands in for it.
  picture.sequenceStart = picture.key == 0 && picture.type != PictureType::Bidirectional && picture.viewId == 0;
}

ZEV_RESULT ComputePictureOrder(const Pack& pack, const StreamSettings& settings, PictureHistory& history,
                               Picture& picture) {
  // Read for each codec, though the blocks of MPEG-4, H.264 and H.265 have other layouts; their
  // cases leave this copy unused.
  const auto common = StructureFrom<PictureParameters>(pack.pictureParameters);
  switch (settings.codecId) {
    case ZEV_CODEC_MPEG2:
    case ZEV_CODEC_MPEG2_IDCT: ClassifyMpeg2(common, history, picture); break;
    case ZEV_CODEC_MPEG4:
      ClassifyMpeg4(StructureFrom<Mpeg4Parameters>(pack.pictureParameters), pack.bitstream, history, picture);
      break;
    case ZEV_CODEC_WMV9_IDCT:
    case ZEV_CODEC_WMV3:
    case ZEV_CODEC_VC1: ClassifyVc1(TypeOf(common), Vc1PartOf(common), history, picture); break;
    case ZEV_CODEC_H264:
    case ZEV_CODEC_H264VLDMVC:
      // Must be set before ClassifyH264, which reads it for the field pairing and for the start of
      // a sequence.
      picture.viewId = StructureFrom<ZEVH264ViewInfo>(pack.extension).view_id;
      ClassifyH264(pack.pictureParameters, history, picture);
      break;
    case ZEV_CODEC_H265: ClassifyH265(StructureFrom<ZEVH265PictureParameters>(pack.pictureParameters), picture); break;
    // The one classifier here that can refuse a picture, for a frame size that does not match the
    // surfaces.
    case ZEV_CODEC_MJPEG: return ClassifyMjpeg(common, settings, history, picture);
    default: return ZEV_FAIL;
  }
  return ZEV_OK;
}

// For these two the buffer set points to the picture parameters instead of copying them, so they cannot be padded.
bool IsIdct(ZEV_CODEC_ID codecId) { return codecId == ZEV_CODEC_MPEG2_IDCT || codecId == ZEV_CODEC_WMV9_IDCT; }

ZEV_RESULT LoadMpeg2Idct(const Pack& pack, BufferLoader& loader) {
  // Taking the first bytes requires that the pack holds at least that many, which Classify has
  // checked. Anything beyond the structure is cut off.
  return LoadBuffers(loader, {{BufferType::PictureParameters, pack.pictureParameters.first(sizeof(PictureParameters))},
                              {BufferType::MacroblockControl, pack.macroblockControl, BufferType::SliceControl},
                              {BufferType::ResidualDifference, pack.residuals}});
}

ZEV_RESULT LoadWmv9Idct(const Pack& pack, BufferLoader& loader) {
  // Here the parameters go out in the full length that the pack gave them.
  return LoadBuffers(loader, {{BufferType::PictureParameters, pack.pictureParameters},
                              {BufferType::MacroblockControl, pack.macroblockControl},
                              {BufferType::ResidualDifference, pack.residuals},
                              {BufferType::DeblockingControl, pack.deblockingControl}});
}

}  // namespace

ZEV_RESULT PackBuilder::Classify(ByteSpan input, PictureHistory& history, Picture& picture) {
  // A pack for MPEG-4 is read as the maker's parameter block, which names no references and does
  // not give the VOP type. The published profile needs both, so it takes parsed records only.
  const bool needsParsedRecords = m_settings.codecId == ZEV_CODEC_MPEG4 && m_settings.publishedProfile;
  if (needsParsedRecords) return ZEV_NOT_IMPLEMENTED;

  const std::optional<Pack> pack = ReadPack(m_settings.codecId, input);
  // Must come first, since the checks below look into the pack.
  ZEV_CHECK(pack.has_value(), ZEV_INVALID_ARG, L"The buffers of the pack run past its end");
  ZEV_CHECK(FitsBufferSet(m_settings.codecId, *pack), ZEV_INVALID_ARG, L"A buffer of the pack is too large");
  // The other codecs may bring a shorter block, because Build loads a copy in full size.
  ZEV_CHECK(!IsIdct(m_settings.codecId) || pack->pictureParameters.size() >= sizeof(PictureParameters), ZEV_INVALID_ARG,
            L"The picture parameters of the pack are cut short");
  return ComputePictureOrder(*pack, m_settings, history, picture);
}

// The driver gets each structure in its own size, whatever size the pack gave it.
ZEV_RESULT PackBuilder::Build(ByteSpan input, const Target& target, BufferLoader& loader) {
  // Classify has already refused an input that cannot be split, so the empty pack is only a
  // fallback.
  const Pack pack = ReadPack(m_settings.codecId, input).value_or(Pack{});
  const auto common = StructureFrom<PictureParameters>(pack.pictureParameters);
  // Points to the local copy above, which has to stay alive until the buffers are loaded. The
  // codecs that do not use this block build their own below.
  const Buffer commonParameters = {BufferType::PictureParameters, BytesOf(common)};
  // Keeps the size from the pack, because the number of slices varies from picture to picture.
  const Buffer sliceControl = {BufferType::SliceControl, pack.sliceControl};
  const Buffer bitstream = {BufferType::Bitstream, pack.bitstream};

  switch (m_settings.codecId) {
    case ZEV_CODEC_MPEG2: {
      // A named copy, so that the span in the list below has something to point to.
      const auto matrices = StructureFrom<QmatrixData>(pack.matrices);
      return LoadBuffers(
          loader, {commonParameters, {BufferType::QuantizationMatrix, BytesOf(matrices)}, sliceControl, bitstream});
    }
    case ZEV_CODEC_MPEG4: {
      const auto parameters = StructureFrom<Mpeg4Parameters>(pack.pictureParameters);
      return LoadBuffers(loader, {{BufferType::PictureParameters, BytesOf(parameters)}, bitstream});
    }
    case ZEV_CODEC_WMV3:
    case ZEV_CODEC_VC1: return LoadBuffers(loader, {commonParameters, sliceControl, bitstream});
    case ZEV_CODEC_H264:
    case ZEV_CODEC_H264VLDMVC:
      // The spans go on unchanged, and LoadH264Buffers gets the settings and the picture along
      // with them.
      return LoadH264Buffers({pack.pictureParameters, pack.matrices, pack.sliceControl, pack.bitstream, pack.extension},
                             m_settings, target.picture, loader);
    case ZEV_CODEC_H265:
      return LoadH265Buffers(StructureFrom<ZEVH265PictureParameters>(pack.pictureParameters),
                             StructureFrom<ZEVH265Matrices>(pack.matrices), pack.bitstream, loader);
    case ZEV_CODEC_MPEG2_IDCT: return LoadMpeg2Idct(pack, loader);
    case ZEV_CODEC_WMV9_IDCT: return LoadWmv9Idct(pack, loader);
    // MJPEG ends here, with no slice control; codecs that are not supported have failed in
    // Classify.
    default: return LoadBuffers(loader, {commonParameters, bitstream});
  }
}

}  // namespace zev::dxva
