// The base of all data objects: properties, times and the way back to the context. One thread at a time.
#pragma once

#include "base/property_storage_impl.h"
#include "zev/context.h"
#include "zev/data.h"

namespace zev {

class ZEVDataImpl : public ZEVPropertyStorageImpl, public virtual ZEVData {
 public:
  explicit ZEVDataImpl(ZEVContextEx* pContext) : m_pContext(pContext) {}

  bool ZEV_CALL IsReusable() override { return true; }
  void ZEV_CALL SetPts(int64_t pts) override { m_pts = pts; }
  int64_t ZEV_CALL GetPts() override { return m_pts; }
  void ZEV_CALL SetDuration(int64_t duration) override { m_duration = duration; }
  int64_t ZEV_CALL GetDuration() override { return m_duration; }

  // Not counted. The last reference to a data object may outlive it, so giving memory back must not use it.
  ZEVContextEx* GetContext() const { return m_pContext; }

 protected:
  void CopyTimesTo(ZEVData* pOther) const {
    pOther->SetPts(m_pts);
    pOther->SetDuration(m_duration);
  }

 private:
  int64_t m_pts = kNoTime;
  int64_t m_duration = kNoTime;
  ZEVContextEx* const m_pContext;
};

}  // namespace zev
