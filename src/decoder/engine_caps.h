// Asks a device, without creating a decoder, whether it can decode a codec. One thread at a time.
#pragma once

#include "zev/caps.h"
#include "zev/codec_id.h"

namespace zev {

class ZEVDecodeEngineCaps {
 public:
  virtual ~ZEVDecodeEngineCaps() = default;

  // `support` is written only with ZEV_OK.
  virtual ZEV_RESULT QuerySupport(ZEV_CODEC_ID codecId, ZEVSize size, ZEV_SURFACE_FORMAT format,
                                  ZEV_ACCELERATION_TYPE& support) = 0;
};

}  // namespace zev
