// The properties of the hardware decoder and of the stream parser, and the side data on the decoder's surfaces.
#pragma once

#include "zev/interface.h"
#include "zev/surface_format.h"

namespace zev {

// Given to the decoder's Init in place of an output format, these say that the input is no elementary stream but one
// DXVA buffer pack (zev/dxva_buffers.h), or one parsed record (zev/parsed_data_*.h), for each picture. NV12 comes out.
inline constexpr auto ZEV_DECODER_INPUT_BUFFER_PACKS = static_cast<ZEV_SURFACE_FORMAT>(12);
inline constexpr auto ZEV_DECODER_INPUT_PARSED_RECORDS = static_cast<ZEV_SURFACE_FORMAT>(13);

enum ZEV_DECODER_ENGINE_TYPE : int32_t { ZEV_ENGINE_AUTO = 0, ZEV_ENGINE_DX9 = 1, ZEV_ENGINE_DX11 = 2 };

// Whose decoder profile serves stereo H.264 and MPEG-4 Part 2 on Direct3D 11.
enum ZEV_MVC_TYPE : int32_t { ZEV_MVC_AUTO = 0, ZEV_MVC_QOR = 1, ZEV_MVC_MICROSOFT = 2 };
enum ZEV_MPEG4_TYPE : int32_t { ZEV_MPEG4_QOR = 0, ZEV_MPEG4_MICROSOFT = 1 };

enum ZEV_TIMESTAMP_MODE : int32_t {
  ZEV_TIMESTAMP_PRESENTATION = 0,  // a picture keeps the time of its input
  ZEV_TIMESTAMP_SORT = 1,          // it gets the smallest time that is not given away yet
  ZEV_TIMESTAMP_DECODE = 2,        // it gets the oldest one
};

// How many pictures must be ready before the first of them leaves.
enum ZEV_REORDER_MODE : int32_t {
  ZEV_REORDER_REGULAR = 0,      // as many as the stream reorders
  ZEV_REORDER_COMPLIANT = 1,    // a full decoded picture buffer
  ZEV_REORDER_LOW_LATENCY = 2,  // one
};

enum ZEV_DATA_SLOT : int32_t { ZEV_DATA_SLOT_OFF = 0, ZEV_DATA_SLOT_GAX = 1 };

// Properties of both components. "EOF" tells the decoder to drain, and the parser to refuse input.
inline constexpr wchar_t ZEV_VIDEO_CODEC_ID[] = L"CodecId";
inline constexpr wchar_t ZEV_VIDEO_EXTRA_DATA[] = L"ExtraData";
inline constexpr wchar_t ZEV_VIDEO_EOF[] = L"EOF";
inline constexpr wchar_t ZEV_VIDEO_DPB_SIZE[] = L"DPBSize";
inline constexpr wchar_t ZEV_VIDEO_CROP_RECT[] = L"CropRect";

inline constexpr wchar_t ZEV_VIDEO_PARSER_WIDTH[] = L"Width";
inline constexpr wchar_t ZEV_VIDEO_PARSER_HEIGHT[] = L"Height";

inline constexpr wchar_t ZEV_VIDEO_DECODER_ENGINE_TYPE[] = L"EngineType";
inline constexpr wchar_t ZEV_VIDEO_DECODER_MVC_TYPE[] = L"MVCType";
inline constexpr wchar_t ZEV_VIDEO_DECODER_MPEG4_TYPE[] = L"MPEG4Type";
inline constexpr wchar_t ZEV_VIDEO_DECODER_TIMESTAMP_MODE[] = L"TimestampMode";
inline constexpr wchar_t ZEV_VIDEO_DECODER_DATA_SLOT[] = L"DataSlot";
inline constexpr wchar_t ZEV_VIDEO_DECODER_ENABLE_DECODE_DATA[] = L"Enable_Decode_Data";
inline constexpr wchar_t ZEV_VIDEO_DECODER_SURFACE_COPY[] = L"SurfaceCopy";
inline constexpr wchar_t ZEV_VIDEO_DECODER_SURFACE_POOL_SIZE[] = L"SurfacePoolSize";
inline constexpr wchar_t ZEV_VIDEO_DECODER_REORDER_MODE[] = L"ReorderMode";
inline constexpr wchar_t ZEV_VIDEO_DECODER_ADAPTIVE_RESOLUTION_CHANGE[] = L"AdaptiveResolutionChange";
inline constexpr wchar_t ZEV_VIDEO_DECODER_ALLOC_SIZE[] = L"AllocSize";
inline constexpr wchar_t ZEV_VIDEO_DECODER_CURRENT_SIZE[] = L"CurrentSize";
inline constexpr wchar_t ZEV_VIDEO_DECODER_FRAME_RATE[] = L"FrameRate";
inline constexpr wchar_t ZEV_VIDEO_DECODER_OUTPUT_DECODE_ERRORS[] = L"OutputDecodeErrors";

// Properties of an input.
inline constexpr wchar_t ZEV_INPUT_SEEKING[] = L"Seeking";  // decode it, but hand nothing out
inline constexpr wchar_t ZEV_INPUT_EXCESS_HEADER_ELIMINATION[] = L"Excess Header Elimination Needed";
// Of a parsed record: decode it as usual, for the pictures that predict from it, but never hand it out.
inline constexpr wchar_t ZEV_INPUT_NOT_SHOWN[] = L"NotShown";

// Properties of an output surface, beside those of its input.
inline constexpr wchar_t ZEV_OUTPUT_DECODE_DATA[] = L"decode_data_id";          // a DecodeData
inline constexpr wchar_t ZEV_OUTPUT_API_ERROR[] = L"DecoderKOBAPIError";        // an earlier call of the driver failed
inline constexpr wchar_t ZEV_OUTPUT_DECODE_ERROR[] = L"DecoderKOBDecodeError";  // the driver reports an error
inline constexpr wchar_t ZEV_OUTPUT_DXVA_BUFFERS[] = L"DXVAParsedData";         // a host buffer with a ZEVDXVABufferSet

// How the decoder classified a picture. It has no interface id: cast the property's ZEVInterface with dynamic_cast.
class DecodeData : public virtual ZEVInterface {
 public:
  int32_t pictureType = 0;       // 1 intra, 2 predicted, 3 bidirectional
  int32_t decodedCount = 0;      // fields and frames that the driver had finished before
  int32_t pictureStructure = 0;  // 3 frame, 4 top field first, 5 bottom field first, 6 and 7 three fields
  int64_t decodeKey = 0;         // its place in display order, such as the picture order count
};

}  // namespace zev
