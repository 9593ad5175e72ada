// Loads the buffers of an H.264 picture in the form that the decoder's profile wants, whether they were built from a
// record or came ready-made. Plain C++; the submitting thread.
#pragma once

#include "decoder/dxva/builder.h"

namespace zev::dxva {

// The driver gets the parameters and the matrices in their own sizes, whatever sizes they have here.
struct H264Buffers {
  ByteSpan pictureParameters;
  ByteSpan matrices;
  ByteSpan sliceControl;
  ByteSpan bitstream;
  ByteSpan extension;  // a ZEVH264ViewInfo; stereo streams only
};

ZEV_RESULT LoadH264Buffers(const H264Buffers& buffers, const StreamSettings& settings, const Picture& picture,
                           BufferLoader& loader);

}  // namespace zev::dxva
