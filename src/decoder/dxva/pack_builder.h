// The builder for buffer packs: it reads the picture's place in the stream from the ready-made picture parameters and
// passes the buffers on. Plain C++; the submitting thread.
#pragma once

#include "decoder/dxva/builder.h"

namespace zev::dxva {

class PackBuilder : public Builder {
 public:
  explicit PackBuilder(const StreamSettings& settings) : m_settings(settings) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;

 private:
  StreamSettings m_settings;
};

}  // namespace zev::dxva
