// The builder for the records of the MPEG-4 Part 2 parser, for either decoder profile. Plain C++; the submitting
// thread.
#pragma once

#include "decoder/dxva/builder.h"
#include "decoder/dxva/mpeg4_structures.h"

namespace zev::dxva {

class Mpeg4Builder : public Builder {
 public:
  explicit Mpeg4Builder(const StreamSettings& settings) : m_publishedProfile(settings.publishedProfile) {}

  // An S-VOP answers ZEV_NOT_IMPLEMENTED.
  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;

 private:
  bool m_publishedProfile;
};

// Classifies a picture from the two buffers of the maker's profile.
void ClassifyMpeg4(const Mpeg4Parameters& parameters, ByteSpan bitstream, PictureHistory& history, Picture& picture);

}  // namespace zev::dxva
