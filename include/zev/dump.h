// Lets a host have a component write its input and output to raw files, for diagnosis. One thread at a time, and not
// while another is inside the component.
#pragma once

#include "zev/interface.h"

namespace zev {

class ZEVDump : public virtual ZEVInterface {
 public:
  static constexpr GUID kIID = {0x45BE2559, 0x6487, 0x447E, {0xBC, 0x4F, 0x04, 0x52, 0x84, 0x6D, 0xF5, 0xDC}};

  // The folder in use, with the session's sub-folder if there is one.
  virtual const wchar_t* ZEV_CALL GetDumpPath() = 0;
  virtual ZEV_RESULT ZEV_CALL SetDumpPath(const wchar_t* path) = 0;

  // Enabling creates the folder and starts the file afresh, so it comes after the component's Init, which names it.
  virtual bool ZEV_CALL IsInputDumpEnabled() = 0;
  virtual ZEV_RESULT ZEV_CALL EnableInputDump(bool enable) = 0;
  virtual bool ZEV_CALL IsOutputDumpEnabled() = 0;
  virtual ZEV_RESULT ZEV_CALL EnableOutputDump(bool enable) = 0;

  // Whether the files go into a sub-folder named after the time at which this process made its first dump object.
  virtual bool ZEV_CALL GetPerSessionDump() = 0;
  virtual ZEV_RESULT ZEV_CALL SetPerSessionDump(bool perSession) = 0;
};

using ZEVDumpPtr = ZEVInterfacePtr_T<ZEVDump>;

}  // namespace zev
