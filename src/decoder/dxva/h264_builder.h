// The builder for the records of the H.264 parser, with one view or two. Plain C++; the submitting thread.
#pragma once

#include <array>

#include "decoder/dxva/builder.h"
#include "decoder/dxva/h264_reference_list.h"
#include "zev/parsed_data_h264.h"

namespace zev::dxva {

class H264Builder : public Builder {
 public:
  explicit H264Builder(const StreamSettings& settings) : m_settings(settings) {}

  ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) override;
  ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) override;
  void Flush() override { m_references.Clear(); }
  std::vector<int32_t> HeldSurfaces() const override { return m_references.Surfaces(); }
  void ForgetSurface(int32_t index) override { m_references.Forget(index); }

 private:
  bool IsStereo() const { return m_settings.codecId == ZEV_CODEC_H264VLDMVC; }
  bool CompletesFrame(const ZEVParsedDataH264& record, const PictureHistory& history, const Picture& field);
  void AddReferences(const ZEVParsedDataH264& record, const Target& target, PicParamsH264Common& parameters);

  StreamSettings m_settings;
  H264ReferenceList m_references;  // stays empty when the driver keeps the references
  std::array<int32_t, kViewCount> m_lastFieldFrameNum = {};
};

}  // namespace zev::dxva
