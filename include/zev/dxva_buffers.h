// The two forms in which the DXVA buffers of a picture cross the module's boundary. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/codec_id.h"

namespace zev {

// The start of a buffer pack, an input that brings ready-made DXVA buffers. They follow it back to back:
//
//   MPEG-2, H.264  picture parameters, matrices, slice control, bitstream; for stereo H.264 then the MVC extension
//   WMV3, VC-1     picture parameters, slice control, bitstream
//   H.265          picture parameters, matrices, bitstream (whose size is sizes[3] all the same)
//   MPEG-4, MJPEG  picture parameters, bitstream
//   MPEG-2 IDCT    picture parameters, macroblock control, residual differences
//   WMV9 IDCT      the same, then deblocking control
struct ZEVDXVABufferPackHeader {
  uint32_t reserved;
  uint32_t sizes[128];
};

static_assert(sizeof(ZEVDXVABufferPackHeader) == 516);

// What the decoder submitted for a picture, as the surface property "DXVAParsedData" holds it. The pointers lead into
// the picture's record or pack, which lives as long as the property's buffer. For MJPEG only `codecId` is set.
struct ZEVDXVABufferSet {
  struct IdctBuffers {
    const uint8_t* data[4];
    uint32_t sizes[4];
  };

  ZEV_CODEC_ID codecId;
  uint32_t bitstreamSize;
  const uint8_t* bitstream;
  union {
    uint8_t pictureParameters[1040];
    IdctBuffers idct;  // for the two IDCT inputs
  };
  uint8_t secondBuffer[11'264];  // the quantisation matrices; for WMV3 and VC-1 the slice control
  uint8_t thirdBuffer[109'576];  // the slice control of the other codecs
  uint32_t sliceControlSize;
  uint32_t extensionSize;  // stereo H.264 only
  const uint8_t* extension;
};

static_assert(sizeof(void*) != 4 || sizeof(ZEVDXVABufferSet) == 121'904);

}  // namespace zev
