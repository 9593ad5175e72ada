// The audio buffer. The context creates it empty and then gives it memory. One thread at a time.
#pragma once

#include "base/interface_impl.h"
#include "data/linear_data_impl.h"
#include "zev/audio_buffer.h"

namespace zev {

class ZEVAudioBufferImpl final : public ZEVInterfaceImpl<ZEVAudioBuffer>,
                                 public ZEVLinearDataImpl_T<ZEVAudioBufferImpl> {
 public:
  explicit ZEVAudioBufferImpl(ZEVContextEx* pContext) : ZEVLinearDataImpl_T(pContext) {}

  ZEV_RESULT Alloc(ZEV_MEMORY_TYPE type, ZEV_AUDIO_FORMAT format, int32_t sampleCount, int32_t sampleRate,
                   int32_t channelCount);

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  int32_t ZEV_CALL GetSampleCount() override { return m_sampleCount; }
  int32_t ZEV_CALL GetSampleRate() override { return m_sampleRate; }
  int32_t ZEV_CALL GetChannelCount() override { return m_channelCount; }
  ZEV_AUDIO_FORMAT ZEV_CALL GetSampleFormat() override { return m_format; }
  int32_t ZEV_CALL GetSampleSize() override;
  uint32_t ZEV_CALL GetChannelLayout() override { return 0; }
  void* ZEV_CALL GetNative() override { return Memory(); }
  size_t ZEV_CALL GetSize() override { return Capacity(); }

 private:
  friend ZEVLinearDataImpl_T;
  static constexpr wchar_t kTraceScope[] = L"ZEVAudioBufferImpl";
  static constexpr wchar_t kKind[] = L"AudioBuffer";

  ZEV_RESULT AllocLike(ZEVAudioBufferImpl& source, ZEV_MEMORY_TYPE type);
  void AnnounceMemoryRelease() {}  // it has no memory observers

  int32_t m_sampleCount = 0;
  int32_t m_sampleRate = 0;
  int32_t m_channelCount = 0;
  ZEV_AUDIO_FORMAT m_format = ZEVAF_UNKNOWN;
};

}  // namespace zev
