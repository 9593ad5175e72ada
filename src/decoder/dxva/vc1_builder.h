// The builders for the records of the WMV3 and VC-1 parsers. Plain C++; the submitting thread.
#pragma once

#include "decoder/dxva/builder.h"
#include "decoder/dxva/structures.h"

namespace zev::dxva {

// The simple and main profiles.
class Wmv3Builder : public Builder {
 public:
  explicit Wmv3Builder(const StreamSettings& settings) : m_allocatedSize(settings.allocatedSize) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
  void Flush() override {
    m_olderAnchor = m_newerAnchor = kNoReference;
    m_lostAnchor = false;
  }
  std::vector<int32_t> HeldSurfaces() const override;
  void ForgetSurface(int32_t index) override;

 private:
  ZEVSize m_allocatedSize;
  // The surfaces of the last two pictures that others may predict from; both the same after the first.
  uint16_t m_olderAnchor = kNoReference;
  uint16_t m_newerAnchor = kNoReference;
  bool m_lostAnchor = false;  // the newer anchor did not reach its surface
};

// The advanced profile, for which the driver keeps the references itself.
class Vc1Builder : public Builder {
 public:
  explicit Vc1Builder(const StreamSettings& settings) : m_allocatedSize(settings.allocatedSize) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;

 private:
  ZEVSize m_allocatedSize;
};

enum class Vc1Part { Frame, FirstField, SecondField };

// Classifies a picture of either codec. A first field counts as the top one, whatever the stream's field order.
void ClassifyVc1(PictureType type, Vc1Part part, PictureHistory& history, Picture& picture);

}  // namespace zev::dxva
