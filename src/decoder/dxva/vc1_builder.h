// The builders for the records of the WMV3 and VC-1 parsers. Plain C++; the submitting thread.
#pragma once

#include "decoder/dxva/anchors.h"
#include "decoder/dxva/builder.h"
#include "decoder/dxva/structures.h"

namespace zev::dxva {

// The simple and main profiles.
class Wmv3Builder : public Builder {
 public:
  explicit Wmv3Builder(const StreamSettings& settings) : m_allocatedSize(settings.allocatedSize) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
  void Flush() override { m_anchors.Clear(); }
  std::vector<int32_t> HeldSurfaces() const override { return m_anchors.Surfaces(); }
  void ForgetSurface(int32_t index) override { m_anchors.Forget(index); }

 private:
  ZEVSize m_allocatedSize;
  AnchorPair m_anchors;
};

// The advanced profile.
class Vc1Builder : public Builder {
 public:
  explicit Vc1Builder(const StreamSettings& settings) : m_allocatedSize(settings.allocatedSize) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
  bool WantsStandIn(const Target& target) const override;
  ZEV_RESULT BuildStandIn(ByteSpan input, const Target& target, int32_t index, BufferLoader& loader) override;
  void Flush() override { m_anchors.Clear(); }
  std::vector<int32_t> HeldSurfaces() const override { return m_anchors.Surfaces(); }
  void ForgetSurface(int32_t index) override { m_anchors.Forget(index); }

 private:
  ZEVSize m_allocatedSize;
  AnchorPair m_anchors;  // of frames: both fields of one share a surface
};

enum class Vc1Part { Frame, FirstField, SecondField };

// Classifies a picture of either codec. A first field counts as the top one, whatever the stream's field order.
void ClassifyVc1(PictureType type, Vc1Part part, PictureHistory& history, Picture& picture);

}  // namespace zev::dxva
