// Quality advice for a transform that cannot trade anything away: it notes what is asked and says so. Any thread.
#pragma once

#include <atomic>

#include "mft/com_object.h"
#include "mft/platform.h"

namespace zev {

// IUnknown is left to the transform that it is a part of.
class IMFQualityAdviser : public IMFQualityAdvise, public virtual GlobalRefCount {
 public:
  STDMETHODIMP SetDropMode(MF_QUALITY_DROP_MODE mode) override {
    if (mode < MF_NUM_DROP_MODES) m_DropMode = mode;
    return MF_E_NO_MORE_DROP_MODES;
  }

  STDMETHODIMP SetQualityLevel(MF_QUALITY_LEVEL level) override {
    if (level < MF_NUM_QUALITY_LEVELS) m_QualityLevel = level;
    return MF_E_NO_MORE_QUALITY_LEVELS;
  }

  STDMETHODIMP GetDropMode(MF_QUALITY_DROP_MODE* pMode) override {
    if (pMode == nullptr) return E_POINTER;
    *pMode = m_DropMode;
    return S_OK;
  }

  STDMETHODIMP GetQualityLevel(MF_QUALITY_LEVEL* pLevel) override {
    if (pLevel == nullptr) return E_POINTER;
    *pLevel = m_QualityLevel;
    return S_OK;
  }

  STDMETHODIMP DropTime(LONGLONG) override { return MF_E_DROPTIME_NOT_SUPPORTED; }

 private:
  std::atomic<MF_QUALITY_DROP_MODE> m_DropMode = MF_DROP_MODE_NONE;
  std::atomic<MF_QUALITY_LEVEL> m_QualityLevel = MF_QUALITY_NORMAL;
};

}  // namespace zev
