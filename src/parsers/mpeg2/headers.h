// What the headers of MPEG-2 (ISO/IEC 13818-2) and MPEG-1 (ISO/IEC 11172-2) video leave for the pictures behind them.
// Plain C++; one thread at a time.
#pragma once

#include <cstdint>

#include "parsers/bitstream/bit_parser.h"
#include "zev/parsed_data_mpeg2.h"

namespace zev::mpeg2 {

inline constexpr wchar_t kTraceScope[] = L"MPEG2Parser";

// The last byte of a start code, Table 6-1.
inline constexpr uint8_t kPictureStartCode = 0x00;
inline constexpr uint8_t kUserDataStartCode = 0xB2;
inline constexpr uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr uint8_t kExtensionStartCode = 0xB5;
inline constexpr uint8_t kGroupStartCode = 0xB8;

// picture_coding_extension(), 6.2.3.1
struct PictureCoding {
  uint32_t f_code[2][2];  // forward and backward; horizontal and vertical
  uint32_t intra_dc_precision;
  ZEV_MPEG2_PICTURE_STRUCTURE picture_structure;
  bool top_field_first;
  bool frame_pred_frame_dct;
  bool concealment_motion_vectors;
  bool q_scale_type;
  bool intra_vlc_format;
  bool alternate_scan;
  bool repeat_first_field;
  bool chroma_420_type;
  bool progressive_frame;
};

// A value holds until a header sets it anew. The elements that no decoder asks for are not kept.
struct Headers {
  bool isMPEG2;  // for good, once there was a sequence extension
  uint32_t horizontal_size;
  uint32_t vertical_size;
  ZEVMPEG2Matrices matrices;
  bool closed_gop;
  ZEV_MPEG2_PICTURE_TYPE picture_coding_type;
  uint32_t forward_f_code;
  uint32_t backward_f_code;
  PictureCoding coding;
};

// Each reads from behind its start code. When the reader fails, `headers` is of no use.
void ReadSequenceHeader(BitParser& reader, Headers& headers);
void ReadGroupOfPicturesHeader(BitParser& reader, Headers& headers);
void ReadPictureHeader(BitParser& reader, Headers& headers);
void ReadExtension(BitParser& reader, Headers& headers);

// Whether the bytes behind a picture's headers hold another picture, mostly the second field of its frame.
bool HoldsAnotherPicture(ByteSpan slices);

// Fills in the coding extension that an MPEG-1 picture stands for (13818-2, D.9).
void InferMpeg1Coding(Headers& headers);

}  // namespace zev::mpeg2
