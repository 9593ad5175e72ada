// The builder for the records of the MPEG-2 and MPEG-1 parser. Plain C++; the submitting thread.
#pragma once

#include "decoder/dxva/anchors.h"
#include "decoder/dxva/builder.h"
#include "decoder/dxva/structures.h"

namespace zev::dxva {

class Mpeg2Builder : public Builder {
 public:
  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
  bool WantsStandIn(const Target& target) const override;
  ZEV_RESULT BuildStandIn(ByteSpan input, const Target& target, int32_t index, BufferLoader& loader) override;
  void Flush() override { m_anchors.Clear(); }
  std::vector<int32_t> HeldSurfaces() const override { return m_anchors.Surfaces(); }
  void ForgetSurface(int32_t index) override { m_anchors.Forget(index); }

 private:
  AnchorPair m_anchors;  // of frames: both fields of one share a surface
};

// Classifies a picture from the parameters that go to the driver with it.
void ClassifyMpeg2(const PictureParameters& parameters, PictureHistory& history, Picture& picture);

// WMV3 and VC-1 say it in the same way.
PictureType TypeOf(const PictureParameters& parameters);

}  // namespace zev::dxva
