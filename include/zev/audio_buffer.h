// A block of audio samples, for the components of other modules. Threads: as for every data object.
#pragma once

#include "zev/data.h"

namespace zev {

enum ZEV_AUDIO_FORMAT : int32_t {
  ZEVAF_UNKNOWN = -1,

  // Interleaved.
  ZEVAF_U8 = 0,
  ZEVAF_S16 = 1,
  ZEVAF_S32 = 2,
  ZEVAF_FLT = 3,
  ZEVAF_DBL = 4,

  // Planar.
  ZEVAF_U8P = 5,
  ZEVAF_S16P = 6,
  ZEVAF_S32P = 7,
  ZEVAF_FLTP = 8,
  ZEVAF_DBLP = 9,

  ZEVAF_FIRST = ZEVAF_U8,
  ZEVAF_LAST = ZEVAF_DBLP,
};

class ZEVAudioBuffer : public virtual ZEVData {
 public:
  static constexpr GUID kIID = {0x02212FF8, 0x6107, 0x430B, {0xB6, 0x3C, 0xC7, 0xE5, 0x40, 0xE5, 0xF8, 0xEB}};

  virtual int32_t ZEV_CALL GetSampleCount() = 0;  // of one channel
  virtual int32_t ZEV_CALL GetSampleRate() = 0;
  virtual int32_t ZEV_CALL GetChannelCount() = 0;
  virtual ZEV_AUDIO_FORMAT ZEV_CALL GetSampleFormat() = 0;
  virtual int32_t ZEV_CALL GetSampleSize() = 0;  // in bytes, of one sample of one channel
  virtual uint32_t ZEV_CALL GetChannelLayout() = 0;
  virtual void* ZEV_CALL GetNative() = 0;
  virtual size_t ZEV_CALL GetSize() = 0;
};

using ZEVAudioBufferPtr = ZEVInterfacePtr_T<ZEVAudioBuffer>;

}  // namespace zev
