// The builder for the records of the MJPEG parser. Plain C++; the submitting thread.
#pragma once

#include "decoder/dxva/builder.h"
#include "decoder/dxva/structures.h"

namespace zev::dxva {

class MjpegBuilder : public Builder {
 public:
  explicit MjpegBuilder(const StreamSettings& settings) : m_settings(settings) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;

 private:
  StreamSettings m_settings;
};

// Classifies a picture from the block that goes to the driver with it. A frame that is larger than the decode targets,
// or smaller than the pictures that they show, answers ZEV_INVALID_RESOLUTION.
ZEV_RESULT ClassifyMjpeg(const PictureParameters& parameters, const StreamSettings& settings,
                         const PictureHistory& history, Picture& picture);

}  // namespace zev::dxva
