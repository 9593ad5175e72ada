// The builder for the records of the H.265 parser, which hold their buffers ready-made. Plain C++; the submitting
// thread.
#pragma once

#include "decoder/dxva/builder.h"
#include "zev/parsed_data_h265.h"

namespace zev::dxva {

class H265Builder : public Builder {
 public:
  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
};

// These two also serve buffer packs.
void ClassifyH265(const ZEVH265PictureParameters& parameters, Picture& picture);
ZEV_RESULT LoadH265Buffers(const ZEVH265PictureParameters& parameters, const ZEVH265Matrices& matrices,
                           ByteSpan bitstream, BufferLoader& loader);

}  // namespace zev::dxva
