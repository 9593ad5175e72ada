#include "data/audio_buffer_impl.h"

#include "base/check.h"

namespace zev {
namespace {

int32_t SampleSizeOf(ZEV_AUDIO_FORMAT format) {
  switch (format) {
    case ZEVAF_U8:
    case ZEVAF_U8P: return 1;
    case ZEVAF_S16:
    case ZEVAF_S16P: return 2;
    case ZEVAF_S32:
    case ZEVAF_S32P:
    case ZEVAF_FLT:
    case ZEVAF_FLTP: return 4;
    case ZEVAF_DBL:
    case ZEVAF_DBLP: return 8;
    default: return 0;
  }
}

}  // namespace

ZEV_RESULT ZEVAudioBufferImpl::Alloc(ZEV_MEMORY_TYPE type, ZEV_AUDIO_FORMAT format, int32_t sampleCount,
                                     int32_t sampleRate, int32_t channelCount) {
  ZEVDevicePtr pDevice;
  if (const ZEV_RESULT result = FindDeviceForNewMemory(type, &pDevice); result != ZEV_OK) return result;
  ZEV_CHECK(format >= ZEVAF_FIRST && format <= ZEVAF_LAST, ZEV_INVALID_ARG);
  ZEV_CHECK(sampleCount > 0, ZEV_INVALID_ARG);
  ZEV_CHECK(sampleRate > 0, ZEV_INVALID_ARG);
  ZEV_CHECK(channelCount > 0, ZEV_INVALID_ARG);
  ZEV_CHECK(sampleCount <= INT32_MAX / SampleSizeOf(format) / channelCount, ZEV_INVALID_ARG);

  const int32_t size = SampleSizeOf(format) * sampleCount * channelCount;
  if (const ZEV_RESULT result = AllocMemory(pDevice.Get(), size); result != ZEV_OK) return result;
  m_sampleCount = sampleCount;
  m_sampleRate = sampleRate;
  m_channelCount = channelCount;
  m_format = format;
  return ZEV_OK;
}

ZEV_RESULT ZEVAudioBufferImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<ZEVAudioBuffer, ZEVData, ZEVPropertyStorage>(this, iid, ppInterface);
}

int32_t ZEVAudioBufferImpl::GetSampleSize() { return SampleSizeOf(m_format); }

ZEV_RESULT ZEVAudioBufferImpl::AllocLike(ZEVAudioBufferImpl& source, ZEV_MEMORY_TYPE type) {
  ZEV_CHECK_RESULT(
      Alloc(type, source.m_format, source.m_sampleCount, source.m_sampleRate, source.m_channelCount),
      L"pAudioBuffer->Alloc(type, GetSampleFormat(), GetSampleCount(), GetSampleRate(), GetChannelCount())");
  return ZEV_OK;
}

}  // namespace zev
