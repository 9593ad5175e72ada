// The builder for the records of the MPEG-4 Part 2 parser, for either decoder profile. Plain C++; the submitting
// thread.
#pragma once

#include "decoder/dxva/anchors.h"
#include "decoder/dxva/builder.h"
#include "decoder/dxva/mpeg4_structures.h"

namespace zev::dxva {

class Mpeg4Builder : public Builder {
 public:
  explicit Mpeg4Builder(const StreamSettings& settings) : m_publishedProfile(settings.publishedProfile) {}

  // An S-VOP answers ZEV_NOT_IMPLEMENTED.
  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
  void Flush() override { m_anchors.Clear(); }
  std::vector<int32_t> HeldSurfaces() const override { return m_anchors.Surfaces(); }
  void ForgetSurface(int32_t index) override { m_anchors.Forget(index); }

 private:
  bool m_publishedProfile;
  AnchorPair m_anchors;  // the published profile's; the maker's driver keeps its own
};

// Classifies a picture from the two buffers of the maker's profile.
void ClassifyMpeg4(const Mpeg4Parameters& parameters, ByteSpan bitstream, PictureHistory& history, Picture& picture);

}  // namespace zev::dxva
